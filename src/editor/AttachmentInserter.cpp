#include "editor/AttachmentInserter.h"

#include "core/Os.h"
#include "core/StorageService.h"
#include "core/TextUtils.h"
#include "editor/EditorController.h"
#include "editor/UiFuture.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

QFuture<bool> readyResult(bool value)
{
    QPromise<bool> promise;
    promise.start();
    fulfil(promise, value);
    return promise.future();
}


} // namespace

struct AttachmentInserter::Batch
{
    QStringList files;
    QList<qint64> sizes;
    bool imageLinks = false;   // picked images: always the image form
    bool linkByExtension = false;  // pasted files: by their extension
    bool compress = false;
    bool progress = false;
    int index = 0;
    int failures = 0;
    QString links;
    QDateTime date;
    std::shared_ptr<QPromise<bool>> promise = startedPromise<bool>();
};

AttachmentInserter::AttachmentInserter(EditorController &editor, StorageService &storage, DatabaseService &database,
                                       Ports ports, QObject *parent)
    : QObject(parent), m_editor(editor), m_storage(storage), m_database(database), m_ports(std::move(ports))
{
}

AttachmentInserter::~AttachmentInserter() = default;

QDateTime AttachmentInserter::attachmentDate() const
{
    const std::optional<Note> note = m_editor.note();
    if (note && note->createdAt > 0)
        return QDateTime::fromMSecsSinceEpoch(note->createdAt).toLocalTime();
    return QDateTime::currentDateTime();
}

void AttachmentInserter::toast(const QString &title, const QString &message) const
{
    if (m_ports.toast)
        m_ports.toast(title, message);
}

// Picked batches ---------------------------------------------------------------------------------

QFuture<bool> AttachmentInserter::insertImages()
{
    return runPicked(true);
}

QFuture<bool> AttachmentInserter::insertAttachments()
{
    return runPicked(false);
}

QFuture<bool> AttachmentInserter::runPicked(bool images)
{
    auto batch = std::make_shared<Batch>();
    batch->imageLinks = images;
    QPointer<AttachmentInserter> self(this);
    whenFinished(m_editor.ensureNoteSaved(), [self, batch, images](QFuture<bool> saved) {
        bool ok = false;
        try {
            ok = finishedValue(saved);
        } catch (...) {
            ok = false;
        }
        if (!self || !ok || !self->m_ports.picker) {
            fulfil(*batch->promise, false);
            return;
        }
        AttachmentPicker &picker = *self->m_ports.picker;
        whenFinished(images ? picker.pickImages() : picker.pickFiles(),
                     [self, batch](QFuture<std::optional<QStringList>> picked) {
                         std::optional<QStringList> files;
                         try {
                             files = finishedValue(picked);
                         } catch (...) {
                             files.reset();
                         }
                         if (!self) {
                             fulfil(*batch->promise, false);
                             return;
                         }
                         self->afterPick(batch, files);
                     });
    });
    return batch->promise->future();
}

void AttachmentInserter::afterPick(const std::shared_ptr<Batch> &batch, const std::optional<QStringList> &picked)
{
    if (!picked) {
        fulfil(*batch->promise, false);
        return;
    }
    for (const QString &file : *picked) {
        if (!file.isEmpty())
            batch->files.append(file);
    }
    if (batch->files.isEmpty()) {
        fulfil(*batch->promise, false);
        return;
    }

    bool anyLarge = false;
    for (const QString &file : batch->files) {
        const qint64 size = QFileInfo(file).size();
        if (size > kMaxAttachmentBytes) {
            toast(QStringLiteral("插入失败"),
                  (batch->imageLinks ? QStringLiteral("图片「") : QStringLiteral("附件「")) +
                      QFileInfo(file).fileName() + QStringLiteral("」大小 ") + formatByteSize(size) +
                      QStringLiteral(" 超过 ") + formatByteSize(kMaxAttachmentBytes) +
                      QStringLiteral(" 上限，已取消本次批量插入"));
            fulfil(*batch->promise, false);
            return;
        }
        anyLarge = anyLarge || size > kCompressQuestionBytes;
        batch->sizes.append(size);
    }

    if (!batch->imageLinks || !anyLarge) {
        startBatch(batch);
        return;
    }
    if (!m_ports.dialogs.askCompressImages) {
        fulfil(*batch->promise, false);
        return;
    }
    QPointer<AttachmentInserter> self(this);
    whenFinished(m_ports.dialogs.askCompressImages(int(batch->files.size())),
                 [self, batch](QFuture<std::optional<bool>> answered) {
                     std::optional<bool> answer;
                     try {
                         answer = finishedValue(answered);
                     } catch (...) {
                         answer.reset();
                     }
                     if (!self || !answer) {
                         fulfil(*batch->promise, false);
                         return;
                     }
                     batch->compress = *answer;
                     self->startBatch(batch);
                 });
}

void AttachmentInserter::startBatch(const std::shared_ptr<Batch> &batch)
{
    batch->date = attachmentDate();
    if (batch->imageLinks && m_ports.dialogs.showImageProgress) {
        batch->progress = true;
        m_ports.dialogs.showImageProgress(QStringLiteral("正在处理 ") + QString::number(batch->files.size()) +
                                          QStringLiteral(" 张图片..."));
    }
    step(batch);
}

void AttachmentInserter::step(const std::shared_ptr<Batch> &batch)
{
    if (batch->index >= batch->files.size()) {
        finish(batch);
        return;
    }
    const QString file = batch->files.at(batch->index);
    const QString name = QFileInfo(file).fileName();
    const bool image = batch->imageLinks || (batch->linkByExtension && isImageFileName(file));

    if (!batch->compress) {
        try {
            record(batch, m_storage.copyFileToAttachments(file, batch->date), batch->sizes.at(batch->index), name,
                   image);
        } catch (...) {
            fail(batch, errorMessage(std::current_exception()));
        }
        return;
    }

    ImageCompressRequest request;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly))
        request.bytes = in.readAll();
    request.extension = QFileInfo(file).suffix().toLower();
    QFuture<std::optional<CompressedImage>> encoded =
        request.bytes.isEmpty() ? QtFuture::makeReadyFuture(std::optional<CompressedImage>())
                                : QtConcurrent::run([request]() { return compressImage(request); });
    QPointer<AttachmentInserter> self(this);
    whenFinished(encoded, [self, batch, file, name](QFuture<std::optional<CompressedImage>> done) {
        if (!self) {
            fulfil(*batch->promise, false);
            return;
        }
        std::optional<CompressedImage> result;
        try {
            result = finishedValue(done);
        } catch (...) {
            result.reset();
        }
        std::optional<QString> stored;
        if (result) {
            try {
                stored = self->m_storage.storeAttachmentBytes(result->bytes, result->extension, batch->date);
            } catch (...) {
                stored.reset();
            }
        }
        if (stored) {
            self->record(batch, *stored, result->bytes.size(), name, true);
            return;
        }
        ++batch->failures;
        try {
            self->record(batch, self->m_storage.copyFileToAttachments(file, batch->date),
                         batch->sizes.at(batch->index), name, true);
        } catch (...) {
            self->fail(batch, errorMessage(std::current_exception()));
        }
    });
}

void AttachmentInserter::record(const std::shared_ptr<Batch> &batch, const QString &path, qint64 size,
                                const QString &name, bool image)
{
    QPointer<AttachmentInserter> self(this);
    whenFinished(m_database.upsertResource(path, size, name), [self, batch, path, name, image](QFuture<void> done) {
        if (!self) {
            fulfil(*batch->promise, false);
            return;
        }
        try {
            finishedValue(done);
        } catch (...) {
            self->fail(batch, errorMessage(std::current_exception()));
            return;
        }
        batch->links += attachmentLink(name, path, image);
        ++batch->index;
        self->step(batch);
    });
}

void AttachmentInserter::finish(const std::shared_ptr<Batch> &batch)
{
    if (batch->progress && m_ports.dialogs.hideImageProgress)
        m_ports.dialogs.hideImageProgress();
    batch->progress = false;
    if (batch->failures > 0)
        toast(QStringLiteral("部分压缩失败"),
              QString::number(batch->failures) + QStringLiteral(" 张图片解码失败，已按原图插入"));
    if (batch->links.isEmpty()) {
        fulfil(*batch->promise, false);
        return;
    }
    m_editor.insertAtCaret(batch->links);
    whenFinished(m_editor.saveNote(), [batch](QFuture<bool>) { fulfil(*batch->promise, true); });
}

void AttachmentInserter::fail(const std::shared_ptr<Batch> &batch, const QString &message)
{
    if (batch->progress && m_ports.dialogs.hideImageProgress)
        m_ports.dialogs.hideImageProgress();
    batch->progress = false;
    toast(QStringLiteral("插入失败"), message);
    fulfil(*batch->promise, false);
}

// Paste ------------------------------------------------------------------------------------------

std::optional<QByteArray> AttachmentInserter::readClipboardImage()
{
    try {
        if (currentOs() == Os::Android)
            return m_ports.channel ? m_ports.channel->invokeBytes(kClipboardChannel, kClipboardImageMethod)
                                   : std::nullopt;
        return m_ports.clipboard ? m_ports.clipboard->readImage() : std::nullopt;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Clipboard image error: ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

QStringList AttachmentInserter::readClipboardFiles()
{
    return m_ports.clipboard ? m_ports.clipboard->readFiles() : QStringList();
}

QFuture<bool> AttachmentInserter::paste()
{
    m_editor.showEditorPane();
    const std::optional<QByteArray> image = readClipboardImage();
    if (image && !image->isEmpty())
        return pasteClipboardImage(*image);
    try {
        const QStringList files = readClipboardFiles();
        if (!files.isEmpty())
            return pasteFiles(files);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Pasteboard files error: ") + QString::fromUtf8(e.what());
    }
    return readyResult(pasteText());
}

QFuture<bool> AttachmentInserter::pasteClipboardImage(const QByteArray &bytes)
{
    if (bytes.size() > kMaxAttachmentBytes) {
        toast(QStringLiteral("粘贴失败"), QStringLiteral("剪贴板图片大小超过限制"));
        return readyResult(false);
    }
    auto promise = startedPromise<bool>();
    QPointer<AttachmentInserter> self(this);
    whenFinished(m_editor.ensureNoteSaved(), [self, promise, bytes](QFuture<bool> saved) {
        bool ok = false;
        try {
            ok = finishedValue(saved);
        } catch (...) {
            ok = false;
        }
        if (!self || !ok) {
            fulfil(*promise, false);
            return;
        }
        self->m_editor.flushPendingSnapshot();
        const QString extension = sniffImageFormat(bytes);
        const QString name = QStringLiteral("image.") + extension;
        QString path;
        try {
            path = self->m_storage.storeAttachmentBytes(bytes, extension, self->attachmentDate());
        } catch (...) {
            self->toast(QStringLiteral("粘贴失败"), errorMessage(std::current_exception()));
            fulfil(*promise, false);
            return;
        }
        whenFinished(self->m_database.upsertResource(path, bytes.size(), name),
                     [self, promise, path, name](QFuture<void> done) {
                         if (!self) {
                             fulfil(*promise, false);
                             return;
                         }
                         try {
                             finishedValue(done);
                         } catch (...) {
                             self->toast(QStringLiteral("粘贴失败"), errorMessage(std::current_exception()));
                             fulfil(*promise, false);
                             return;
                         }
                         self->m_editor.insertAtCaret(attachmentLink(name, path, true));
                         whenFinished(self->m_editor.saveNote(), [promise](QFuture<bool>) { fulfil(*promise, true); });
                     });
    });
    return promise->future();
}

QFuture<bool> AttachmentInserter::pasteFiles(const QStringList &paths)
{
    auto batch = std::make_shared<Batch>();
    batch->linkByExtension = true;
    QPointer<AttachmentInserter> self(this);
    whenFinished(m_editor.ensureNoteSaved(), [self, batch, paths](QFuture<bool> saved) {
        bool ok = false;
        try {
            ok = finishedValue(saved);
        } catch (...) {
            ok = false;
        }
        if (!self || !ok) {
            fulfil(*batch->promise, false);
            return;
        }
        self->m_editor.flushPendingSnapshot();
        for (const QString &path : paths) {
            const QFileInfo info(path);
            if (!info.isFile() || info.size() > kMaxAttachmentBytes)
                continue;
            batch->files.append(path);
            batch->sizes.append(info.size());
        }
        self->startBatch(batch);
    });
    return batch->promise->future();
}

bool AttachmentInserter::pasteText()
{
    m_editor.showEditorPane();
    std::optional<QString> read;
    try {
        read = m_ports.clipboard ? m_ports.clipboard->readText() : std::nullopt;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Clipboard text error: ") + QString::fromUtf8(e.what());
        return false;
    }
    if (!read || read->isEmpty())
        return false;
    m_editor.flushPendingSnapshot();
    const QString text = normalizeLineEndings(*read);
    EditorValue value = m_editor.value();
    const TextSelection s = value.selection;
    const int length = int(value.text.size());
    int at = length;
    if (s.isValid() && s.end() <= length) {
        at = s.start();
        if (!s.isCollapsed())
            value.text.remove(s.start(), s.end() - s.start());
    }
    value.text.insert(at, text);
    value.selection = TextSelection::collapsed(at + int(text.size()));
    m_editor.setValue(value);
    m_editor.refreshOutline();
    Q_EMIT m_editor.focusRequested();
    return true;
}
