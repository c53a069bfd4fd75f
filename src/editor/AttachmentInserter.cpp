/*
 * Turns picked files, pasted files and clipboard images into stored attachments linked in the open
 * note. Picked files pass size checks and perhaps the compression question, pasted files a silent
 * filter, and both meet in insertBatch; a clipboard image takes its own shorter path. Each of
 * these paths has the note saved first, writes the file on a pool thread, records it in the
 * database and edits the text last, so a link stands only for a file that is stored and recorded.
 * Pasted text skips all this and edits the note directly.
 */
#include "editor/AttachmentInserter.h"

#include "core/Async.h"
#include "core/Os.h"
#include "core/StorageService.h"
#include "core/TextUtils.h"
#include "editor/AttachmentWriter.h"
#include "editor/EditorController.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace {

// The user message of a pool job's error.
struct JobError
{
    QString message;
};

// The job's result on a pool thread, or its error.
template <typename T>
using Outcome = std::variant<T, JobError>;

// Turns whatever the job throws into a JobError on the pool thread, where the original exception
// is still at hand; QtConcurrent would pass on a type not derived from QException as
// QUnhandledException. The caller must check which alternative came back. The job is called as an
// lvalue, hence F & in the result type.
template <typename F>
auto offUiThread(F job) -> QFuture<Outcome<std::invoke_result_t<F &>>>
{
    using R = std::invoke_result_t<F &>;
    return QtConcurrent::run([job = std::move(job)]() mutable -> Outcome<R> {
        try {
            return job();
        } catch (...) {
            return JobError{errorMessage(std::current_exception())};
        }
    });
}

// Writer and file name are moved into the job, so it keeps no reference into the coroutine that
// waits for it.
QFuture<Outcome<AttachmentWriter::Stored>> storeOffUiThread(AttachmentWriter writer, QString file, bool compress)
{
    return offUiThread([writer = std::move(writer), file = std::move(file), compress] {
        return writer.storeFile(file, compress);
    });
}

QFuture<Outcome<QString>> storeOffUiThread(AttachmentWriter writer, QByteArray bytes, QString extension)
{
    return offUiThread([writer = std::move(writer), bytes = std::move(bytes), extension = std::move(extension)] {
        return writer.storeBytes(bytes, extension);
    });
}

} // namespace

// One run of insertBatch: the files and how to link them. With both link flags off, as for picked
// attachments, each file gets a plain link.
struct AttachmentInserter::Batch
{
    QStringList files;
    QList<qint64> sizes;
    bool imageLinks = false;      // picked images: always the image form
    bool linkByExtension = false; // pasted files: by their extension
    bool compress = false;
    // Set while the progress row is up, so that hideProgress closes only what showProgress opened.
    bool progress = false;
    QDateTime date;
};

AttachmentInserter::AttachmentInserter(EditorController &editor, StorageService &storage, DatabaseService &database,
                                       Ports ports, QObject *parent)
    : QObject(parent), m_editor(editor), m_storage(storage), m_database(database), m_ports(std::move(ports))
{
}

AttachmentInserter::~AttachmentInserter() = default;

// This date picks the day directory an attachment is stored in. createdAt counts milliseconds
// since the epoch, and zero or less means it is not set.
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

// Every check here runs before a file is stored, so cancelling or refusing at this stage leaves no
// attachment behind.
QFuture<bool> AttachmentInserter::runPicked(bool images)
{
    // ensureNoteSaved answers false for every failure.
    const bool saved = co_await inContext(this, m_editor.ensureNoteSaved());
    if (!saved || !m_ports.picker)
        co_return false;
    std::optional<QStringList> picked;
    try {
        AttachmentPicker &picker = *m_ports.picker;
        QFuture<std::optional<QStringList>> picking = images ? picker.pickImages() : picker.pickFiles();
        picked = co_await inContext(this, std::move(picking));
    } catch (...) {
        // A picker that throws counts as a cancelled pick: nothing is inserted and no toast
        // appears.
        picked.reset();
    }
    if (!picked)
        co_return false;

    Batch batch;
    batch.imageLinks = images;
    for (const QString &file : *picked) {
        // A directory or a special file among the picked ones is left out, not fatal to the rest.
        const QFileInfo info(file);
        // A path that does not exist stays in the list on purpose of the inner test: its size
        // reads as 0, and storeFile then reports it with a toast instead of it vanishing silently.
        if (!file.isEmpty() && !(info.exists() && !info.isFile()))
            batch.files.append(file);
    }
    if (batch.files.isEmpty())
        co_return false;

    bool anyLarge = false;
    for (const QString &file : batch.files) {
        const qint64 size = QFileInfo(file).size();
        // One file over the limit cancels the whole batch. The limit itself is allowed: 33554432
        // bytes pass, 33554433 do not.
        if (size > kMaxAttachmentBytes) {
            toast(QStringLiteral("插入失败"),
                  (images ? QStringLiteral("图片「") : QStringLiteral("附件「")) + QFileInfo(file).fileName() +
                      QStringLiteral("」大小 ") + formatByteSize(size) + QStringLiteral(" 超过 ") +
                      formatByteSize(kMaxAttachmentBytes) + QStringLiteral(" 上限，已取消本次批量插入"));
            co_return false;
        }
        anyLarge = anyLarge || size > kCompressQuestionBytes;
        batch.sizes.append(size);
    }

    // Asked once for the whole batch as soon as one image is over 2 MiB. The answer then holds for
    // the small images too.
    if (images && anyLarge) {
        if (!m_ports.dialogs.askCompressImages)
            co_return false;
        std::optional<bool> answer;
        try {
            answer = co_await inContext(this, m_ports.dialogs.askCompressImages(int(batch.files.size())));
        } catch (...) {
            answer.reset();
        }
        // No answer cancels the insertion, whereas an answer of false goes on with the unchanged
        // files.
        if (!answer)
            co_return false;
        batch.compress = *answer;
    }
    co_return co_await inContext(this, insertBatch(std::move(batch)));
}

void AttachmentInserter::showProgress(Batch &batch)
{
    if (!batch.imageLinks || !m_ports.dialogs.showImageProgress)
        return;
    batch.progress = true;
    m_ports.dialogs.showImageProgress(QStringLiteral("正在处理 ") + QString::number(batch.files.size()) +
                                      QStringLiteral(" 张图片..."));
}

void AttachmentInserter::hideProgress(Batch &batch)
{
    if (batch.progress && m_ports.dialogs.hideImageProgress)
        m_ports.dialogs.hideImageProgress();
    batch.progress = false;
}

// The batch is taken by value because the coroutine outlives the caller's expression; a reference
// could dangle after the first suspension.
QFuture<bool> AttachmentInserter::insertBatch(Batch batch)
{
    // Read once, so that all files of the batch go to the same day directory even if midnight
    // passes or another note is opened meanwhile.
    batch.date = attachmentDate();
    std::optional<AttachmentWriter> writer;
    try {
        writer = AttachmentWriter::prepare(m_storage, batch.date);
    } catch (...) {
        toast(QStringLiteral("插入失败"), errorMessage(std::current_exception()));
        co_return false;
    }
    // From here on each way out must call hideProgress, or the row would stay on screen.
    showProgress(batch);
    QString links;
    int failures = 0;
    for (qsizetype index = 0; index < batch.files.size(); ++index) {
        const QString file = batch.files.at(index);
        const QString name = QFileInfo(file).fileName();
        // A pasted "a.PNG" gets the image form and a pasted "a.pdf" a plain link; picked files
        // follow the command used, whatever their extension.
        const bool image = batch.imageLinks || (batch.linkByExtension && isImageFileName(file));
        // Filled by the storing step or the database step, so that both share the one exit below,
        // which hides the progress row and shows the toast.
        std::optional<QString> failure;
        AttachmentWriter::Stored stored;
        try {
            // Reading, re-encoding, hashing and writing: on a pool thread, one file at a time.
            // Made before the co_await: temporaries inside an awaited expression are not safe here.
            QFuture<Outcome<AttachmentWriter::Stored>> job = storeOffUiThread(*writer, file, batch.compress);
            const Outcome<AttachmentWriter::Stored> outcome = co_await inContext(this, std::move(job));
            if (const auto *error = std::get_if<JobError>(&outcome))
                failure = error->message;
            else
                stored = std::get<AttachmentWriter::Stored>(outcome);
        } catch (...) {
            failure = errorMessage(std::current_exception());
        }
        if (!failure) {
            // Not fatal: the unchanged file was stored instead. The count only feeds the toast
            // after the loop.
            if (stored.compressFailed)
                ++failures;
            try {
                co_await inContext(this, m_database.upsertResource(stored.path, stored.size, name));
            } catch (...) {
                failure = errorMessage(std::current_exception());
            }
        }
        // Links reach the text only after the loop, so if the third of five files fails, none is
        // linked, though the first two are already stored and recorded.
        if (failure) {
            hideProgress(batch);
            toast(QStringLiteral("插入失败"), *failure);
            co_return false;
        }
        links += attachmentLink(name, stored.path, image);
    }

    hideProgress(batch);
    if (failures > 0)
        toast(QStringLiteral("部分压缩失败"), QString::number(failures) + QStringLiteral(" 张图片解码失败，已按原图插入"));
    // Happens when pasteFiles filtered out every path: the text is not touched and no save is
    // started.
    if (links.isEmpty())
        co_return false;
    // insertLinks swallows a failed save, so the result is true once the links are in the text.
    co_await inContext(this, insertLinks(std::move(links)));
    co_return true;
}

QFuture<void> AttachmentInserter::insertLinks(QString links)
{
    // All links arrive as one string, which keeps the batch a single edit.
    m_editor.insertAtCaret(links);
    try {
        co_await inContext(this, m_editor.saveNote());
    } catch (...) {
        // A failed save shows its own error; the links stay in the text for the next one.
    }
}

// Paste ------------------------------------------------------------------------------------------

std::optional<QByteArray> AttachmentInserter::readClipboardImage()
{
    // On Android only the channel is asked, even when a clipboard port is set. An exception
    // becomes none, which lets paste go on to files and text.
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

// Unlike readClipboardImage this lets exceptions through; paste catches them and falls back to
// text.
QStringList AttachmentInserter::readClipboardFiles()
{
    return m_ports.clipboard ? m_ports.clipboard->readFiles() : QStringList();
}

// The first kind of content found decides. If storing an image then fails, or every pasted file is
// filtered out, the result is false and the text is not tried.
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
    return readyFuture(pasteText());
}

// Takes its own copy of the bytes, since paste returns and drops its image while this coroutine is
// still waiting.
QFuture<bool> AttachmentInserter::pasteClipboardImage(QByteArray bytes)
{
    if (bytes.size() > kMaxAttachmentBytes) {
        toast(QStringLiteral("粘贴失败"), QStringLiteral("剪贴板图片大小超过限制"));
        co_return false;
    }
    const bool saved = co_await inContext(this, m_editor.ensureNoteSaved());
    if (!saved)
        co_return false;
    m_editor.flushPendingSnapshot();
    // Clipboard bytes carry no file name, so the extension comes from their leading bytes. The
    // name built from it, such as "image.png", is the link text and the recorded name; the stored
    // file is named by storeBytes.
    const QString extension = sniffImageFormat(bytes);
    const QString name = QStringLiteral("image.") + extension;
    QString path;
    std::optional<QString> failure;
    // prepare runs here on the calling thread and may throw as well; its errors end in the same
    // toast as those of the job.
    try {
        // Hashing and writing a large image: on a pool thread.
        QFuture<Outcome<QString>> job = storeOffUiThread(AttachmentWriter::prepare(m_storage, attachmentDate()), bytes, extension);
        const Outcome<QString> outcome = co_await inContext(this, std::move(job));
        if (const auto *error = std::get_if<JobError>(&outcome))
            failure = error->message;
        else
            path = std::get<QString>(outcome);
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (!failure) {
        try {
            co_await inContext(this, m_database.upsertResource(path, bytes.size(), name));
        } catch (...) {
            failure = errorMessage(std::current_exception());
        }
    }
    // Reached with either a storing error or a database error; in both cases the text is still
    // unchanged.
    if (failure) {
        toast(QStringLiteral("粘贴失败"), *failure);
        co_return false;
    }
    co_await inContext(this, insertLinks(attachmentLink(name, path, true)));
    co_return true;
}

// Folders, missing files and files over the limit are skipped without a toast, unlike in
// runPicked, where one file that is too large cancels everything.
QFuture<bool> AttachmentInserter::pasteFiles(QStringList paths)
{
    const bool saved = co_await inContext(this, m_editor.ensureNoteSaved());
    if (!saved)
        co_return false;
    m_editor.flushPendingSnapshot();
    Batch batch;
    batch.linkByExtension = true;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile() || info.size() > kMaxAttachmentBytes)
            continue;
        batch.files.append(path);
        batch.sizes.append(info.size());
    }
    co_return co_await inContext(this, insertBatch(std::move(batch)));
}

// Replaces the selection or inserts at the caret. With "hello", a selection from 1 to 4 and "XY"
// on the clipboard, "ell" is removed, the text becomes "hXYo" and the caret lands at 3.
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
    // Done before the length is used below, because the caret position must count the characters
    // really inserted.
    const QString text = normalizeLineEndings(*read);
    EditorValue value = m_editor.value();
    const TextSelection s = value.selection;
    const int length = int(value.text.size());
    int at = length;
    // A selection that is invalid or reaches past the end of the text is ignored, and the paste is
    // appended at the end.
    if (s.isValid() && s.end() <= length) {
        at = s.start();
        if (!s.isCollapsed())
            value.text.remove(s.start(), s.end() - s.start());
    }
    value.text.insert(at, text);
    value.selection = TextSelection::collapsed(at + int(text.size()));
    // Text and selection go in together, so the caret never refers to the old text.
    m_editor.setValue(value);
    m_editor.refreshOutline();
    Q_EMIT m_editor.focusRequested();
    return true;
}
