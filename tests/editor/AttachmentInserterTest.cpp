/*
 * Follows attachments from the picker or the clipboard to the three places they end up in: the
 * stored file, a row in the resources table and a link in the note's text. The fixture connects
 * AttachmentInserter to scripted ports, whose fields a test fills before a command and whose
 * records it reads afterwards. Stored paths follow from the note's day and the MD5 of the content,
 * so the tests compute them in advance. Image compression and the small rules for formats, names
 * and sizes are tested without the fixture.
 */
#include "EditorCommandFixture.h"

#include "core/StorageService.h"
#include "editor/AttachmentInserter.h"
#include "support/AwaitFuture.h"
#include "support/FakePlatform.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QBuffer>
#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPromise>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns a future that is already finished, so the scripted ports answer at once. The future
// shares its state with the promise and outlives it, but finish() must come first: a promise
// destroyed unfinished cancels its future.
template <typename T>
QFuture<T> ready(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

// Answers with whatever the test put into the fields. nullopt is a cancelled picker, which is not
// the same as a list without a usable path.
class ScriptedPicker : public AttachmentPicker
{
public:
    std::optional<QStringList> files;
    std::optional<QStringList> images;
    QFuture<std::optional<QStringList>> pickFiles() override { return ready(files); }
    QFuture<std::optional<QStringList>> pickImages() override { return ready(images); }
};

// The three contents are independent, so a test can fill several and see which of them paste()
// takes.
class ScriptedClipboard : public AttachmentClipboard
{
public:
    std::optional<QByteArray> image;
    QStringList files;
    std::optional<QString> text;
    std::optional<QByteArray> readImage() override { return image; }
    QStringList readFiles() override { return files; }
    std::optional<QString> readText() override { return text; }
};

// Records each call as the channel and the method with a space between them, and gives the same
// reply to all.
class ScriptedChannel : public AttachmentMethodChannel
{
public:
    std::optional<QByteArray> reply;
    QStringList calls;
    std::optional<QByteArray> invokeBytes(const QString &channel, const QString &method) override
    {
        calls.append(channel + u' ' + method);
        return reply;
    }
};

// resources() fills this by position, so the fields must keep the order of the columns in its
// SELECT.
struct ResourceRow
{
    QString filePath;
    qint64 fileSize = 0;
    QString fileName;
    int syncState = 0;
};

// ADD_FAILURE() does not leave the function, so a missing path marks the test as failed and the
// caller goes on with an empty row.
ResourceRow rowFor(const QList<ResourceRow> &rows, const QString &path)
{
    for (const ResourceRow &row : rows) {
        if (row.filePath == path)
            return row;
    }
    ADD_FAILURE() << "no resources row for " << path.toStdString();
    return {};
}

// Computes the name a stored file should get: the first 16 of the 32 hex digits of the MD5, a dot
// and the extension. The content alone decides the digits, so equal bytes with equal extensions
// share a name. Callers pass the extension in lower case, as for Photo.JPG, which is stored with
// ".jpg".
QString md5Name(const QByteArray &bytes, const QString &extension)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(16)) + u'.' +
           extension;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

QImage filledImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    return image;
}

} // namespace

class AttachmentInserterTest : public EditorCommandFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, as the registry, controller and database used below come from it.
        EditorCommandFixture::SetUp();
        storage = std::make_unique<StorageService>(registry.find<ConfigService>(), StorageService::Ports{});
        storage->prepareBase();
        AttachmentInserter::Ports ports;
        ports.picker = &picker;
        ports.clipboard = &clipboard;
        ports.channel = &channel;
        ports.dialogs.askCompressImages = [this](int count) {
            asked.append(count);
            // Read when the question is asked, so a test can change the answer between two
            // commands.
            return ready(compressAnswer);
        };
        ports.dialogs.showImageProgress = [this](const QString &message) { progress.append(message); };
        // Showing and hiding go into one list, so its order also shows that the progress was
        // closed after it was opened.
        ports.dialogs.hideImageProgress = [this]() { progress.append(QStringLiteral("hidden")); };
        ports.toast = [this](const QString &title, const QString &message) {
            toasts.append({title, message, 0});
        };
        inserter = std::make_unique<AttachmentInserter>(*controller, *storage, *database, ports);
    }

    void TearDown() override
    {
        // The inserter works on the controller and the database, so it goes before the base tears
        // its own part down.
        inserter.reset();
        EditorCommandFixture::TearDown();
    }

    // A new, still unstored note created on 5 January.
    void openNewNote(const QString &content = {})
    {
        Note note;
        note.title = QStringLiteral("t");
        note.content = content;
        // The day gives the "1_5" in the expected paths. The time is local and close to midnight:
        // five hours behind UTC, a day read in UTC would already be the 6th and give "1_6".
        note.createdAt = QDateTime(QDate(2024, 1, 5), QTime(23, 30)).toMSecsSinceEpoch();
        note.updatedAt = note.createdAt;
        EXPECT_TRUE(awaitFuture(controller->openNote(std::nullopt, false, note, true, std::nullopt, std::nullopt)));
        EXPECT_TRUE(controller->note()->id.isEmpty());
    }

    QString source(const QString &name, const QByteArray &bytes)
    {
        // The name may contain folders, which are created. An existing file of that name is
        // overwritten, and the content is flushed when out is closed at the end of the function.
        const QString file = dir.filePath(QStringLiteral("src/") + name);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    QList<ResourceRow> resources()
    {
        return awaitFuture(database->run([](SQLite::Database &db) {
            QList<ResourceRow> rows;
            // Sorted by path, which contains a hash, so the order says nothing about the order of
            // insertion; tests with several rows look theirs up with rowFor().
            SQLite::Statement q(db, "SELECT file_path, file_size, filename, sync_state FROM resources ORDER BY file_path");
            while (q.executeStep())
                rows.append({QString::fromStdString(q.getColumn(0).getString()), q.getColumn(1).getInt64(),
                             QString::fromStdString(q.getColumn(2).getString()), q.getColumn(3).getInt()});
            return rows;
        }));
    }

    QByteArray stored(const QString &link)
    {
        const std::optional<QString> file = storage->attachmentFileForLink(link);
        // A link without a file gives an empty name, which cannot be opened. That case and an
        // unreadable file both return no bytes, so a comparison with the known content fails.
        QFile in(file.value_or(QString()));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QString storedNoteContent()
    {
        // Reads the note back from the database and not from the editor, which shows that the
        // inserted text was saved.
        const std::optional<Note> n = awaitFuture(database->getNote(controller->note()->id));
        return n ? n->content : QString();
    }

    std::unique_ptr<StorageService> storage;
    ScriptedPicker picker;
    ScriptedClipboard clipboard;
    ScriptedChannel channel;
    // nullopt cancels the insertion, true encodes the images again, false keeps their bytes.
    std::optional<bool> compressAnswer;
    QList<int> asked;
    QStringList progress;
    std::unique_ptr<AttachmentInserter> inserter;
};

TEST_F(AttachmentInserterTest, PickedImagesAndFilesAreStoredRecordedAndLinkedAfterTheNoteIsSaved)
{
    openNewNote();
    const QByteArray photo = "photo bytes";
    const QByteArray doc = "pdf bytes";
    picker.images = QStringList{source(QStringLiteral("Photo.JPG"), photo)};
    // The empty path in the middle must be skipped without ending the batch.
    picker.files = QStringList{source(QStringLiteral("a.pdf"), doc), QString(), source(QStringLiteral("Photo.JPG"), photo)};

    ASSERT_TRUE(awaitFuture(inserter->insertImages()));
    // Only the stored name has the lower-case extension; the link text and the recorded file name
    // keep "Photo.JPG".
    const QString photoPath = QStringLiteral("attachment/1_5/") + md5Name(photo, QStringLiteral("jpg"));
    // The note had no id before, so the insertion has stored it first.
    EXPECT_FALSE(controller->note()->id.isEmpty());
    EXPECT_EQ(text(), QStringLiteral("![Photo.JPG](") + photoPath + QStringLiteral(")\n"));
    EXPECT_EQ(stored(photoPath), photo);
    EXPECT_EQ(progress, (QStringList{QStringLiteral("正在处理 1 张图片..."), QStringLiteral("hidden")}));
    // The photo is far below the size at which the compression question is asked.
    EXPECT_TRUE(asked.isEmpty());

    // The attachment command links images in the plain form; the same picture again lands on the
    // same path and row.
    ASSERT_TRUE(awaitFuture(inserter->insertAttachments()));
    const QString docPath = QStringLiteral("attachment/1_5/") + md5Name(doc, QStringLiteral("pdf"));
    const QString expected = QStringLiteral("![Photo.JPG](") + photoPath + QStringLiteral(")\n[a.pdf](") + docPath +
                             QStringLiteral(")\n[Photo.JPG](") + photoPath + QStringLiteral(")\n");
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(storedNoteContent(), expected);

    const QList<ResourceRow> rows = resources();
    // Three links but two rows, because the photo was inserted twice under one path.
    ASSERT_EQ(rows.size(), 2);
    const ResourceRow photoRow = rowFor(rows, photoPath);
    EXPECT_EQ(photoRow.fileSize, photo.size());
    EXPECT_EQ(photoRow.fileName.toStdString(), "Photo.JPG");
    const ResourceRow docRow = rowFor(rows, docPath);
    EXPECT_EQ(docRow.fileSize, doc.size());
    EXPECT_EQ(docRow.fileName.toStdString(), "a.pdf");
    EXPECT_EQ(docRow.syncState, 10);

    // Both commands were single undo steps.
    EXPECT_TRUE(controller->undo());
    EXPECT_EQ(text(), QStringLiteral("![Photo.JPG](") + photoPath + QStringLiteral(")\n"));
}

TEST_F(AttachmentInserterTest, AnOverSizedFileCancelsTheWholeBatch)
{
    openNewNote();
    const QString big = source(QStringLiteral("big.mov"), {});
    // Gives the file its length without the test having to write 40 MB.
    ASSERT_TRUE(QFile::resize(big, 40 * 1024 * 1024));
    const struct
    {
        bool images;
        const char *message;
    } cases[] = {
        {false, "附件「big.mov」大小 40.0 MB 超过 32.0 MB 上限，已取消本次批量插入"},
        {true, "图片「big.mov」大小 40.0 MB 超过 32.0 MB 上限，已取消本次批量插入"},
    };
    for (const auto &c : cases) {
        toasts.clear();
        // The good file comes before the big one, so the empty table at the end shows that no part
        // of a refused batch is kept, not even what precedes the offender.
        const QStringList batch{source(QStringLiteral("small.txt"), "x"), big};
        picker.files = batch;
        picker.images = batch;
        EXPECT_FALSE(awaitFuture(c.images ? inserter->insertImages() : inserter->insertAttachments()));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].title, QStringLiteral("插入失败"));
        EXPECT_EQ(toasts[0].message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(text(), QString());
    EXPECT_TRUE(resources().isEmpty());
}

TEST_F(AttachmentInserterTest, LargeImagesAreReEncodedOnRequest)
{
    openNewNote();
    // 9 MB uncompressed, 3000 by 1000 pixels, plus a small image and undecodable bytes.
    const QByteArray wide = encoded(filledImage(3000, 1000), "BMP");
    // Guards the test itself: below this size no question would be asked, and the answers set
    // further down would have no effect.
    ASSERT_GT(wide.size(), kCompressQuestionBytes);
    const QString wideFile = source(QStringLiteral("wide.bmp"), wide);
    const QString broken = source(QStringLiteral("broken.png"), QByteArray("not an image"));
    picker.images = QStringList{wideFile, broken};

    compressAnswer = std::nullopt;
    EXPECT_FALSE(awaitFuture(inserter->insertImages()));
    // The count is that of all images in the batch, not only of those above the size limit.
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_EQ(text(), QString());

    compressAnswer = true;
    ASSERT_TRUE(awaitFuture(inserter->insertImages()));
    const QStringList lines = text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Takes the text after the opening bracket and drops the closing one, which leaves the path.
    // It cannot be computed in advance here because the bytes are encoded anew.
    const QString widePath = lines[0].mid(lines[0].indexOf(QStringLiteral("(")) + 1).chopped(1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("![wide.bmp](attachment/1_5/")));
    EXPECT_TRUE(widePath.endsWith(QStringLiteral(".bmp")));
    const QImage shrunk = QImage::fromData(stored(widePath));
    // The longer side goes to 2048 and the other follows: 1000 * 2048 / 3000 = 682.7, rounded to
    // 683.
    EXPECT_EQ(shrunk.size(), QSize(2048, 683));
    // The undecodable one falls back to its own bytes.
    EXPECT_EQ(lines[1], QStringLiteral("![broken.png](attachment/1_5/") +
                            md5Name("not an image", QStringLiteral("png")) + QStringLiteral(")"));
    // Only the second run adds a toast; the cancelled one before it was silent.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].title, QStringLiteral("部分压缩失败"));
    EXPECT_EQ(toasts[0].message, QStringLiteral("1 张图片解码失败，已按原图插入"));
    // The row has the size of the encoded file, not that of the picked one.
    EXPECT_EQ(rowFor(resources(), widePath).fileSize, stored(widePath).size());

    // Unchanged insert keeps the original bytes.
    load(QString());
    compressAnswer = false;
    picker.images = QStringList{wideFile};
    ASSERT_TRUE(awaitFuture(inserter->insertImages()));
    // The name is the hash of the picked bytes, so this path can only appear if they were stored
    // unchanged.
    EXPECT_EQ(text(), QStringLiteral("![wide.bmp](attachment/1_5/") + md5Name(wide, QStringLiteral("bmp")) +
                          QStringLiteral(")\n"));
}

TEST(AttachmentCompress, ShrinksTheLongerSideAndReEncodesByExtension)
{
    // The extension passed in, not the format of the source bytes, decides what is written: a PNG
    // passed as "jpeg" comes out as JPEG. Two names change on the way, "jpeg" to "jpg" and "webp"
    // to "png". Images within the limit keep their dimensions and are not enlarged.
    const struct
    {
        QSize size;
        const char *sourceFormat;
        const char *extension;
        QSize expected;
        const char *written;
    } cases[] = {
        {{1000, 3000}, "PNG", "png", {683, 2048}, "png"},
        {{3000, 1000}, "PNG", "jpeg", {2048, 683}, "jpg"},
        {{1000, 1000}, "JPEG", "jpg", {1000, 1000}, "jpg"},
        {{40, 30}, "BMP", "bmp", {40, 30}, "bmp"},
        {{40, 30}, "PNG", "webp", {40, 30}, "png"},
    };
    for (const auto &c : cases) {
        const QByteArray input = encoded(filledImage(c.size.width(), c.size.height()), c.sourceFormat);
        const std::optional<CompressedImage> out =
            compressImage({input, QString::fromUtf8(c.extension), kMaxImageSide});
        ASSERT_TRUE(out) << c.extension;
        EXPECT_EQ(out->extension, QString::fromUtf8(c.written));
        // This image is small enough to keep its dimensions, so the changed bytes can only come
        // from encoding it again.
        if (c.extension == std::string("jpg")) {
            EXPECT_NE(out->bytes, input) << "encoded again at full quality";
        }
        QBuffer buffer;
        buffer.setData(out->bytes);
        QImageReader reader(&buffer);
        // Qt's reader calls the format "jpeg" while the extension is "jpg"; the other names agree.
        EXPECT_EQ(reader.format(), QByteArray(c.written == std::string("jpg") ? "jpeg" : c.written));
        EXPECT_EQ(reader.read().size(), c.expected);
    }
    EXPECT_FALSE(compressImage({QByteArray("garbage"), QStringLiteral("png"), kMaxImageSide}));
}

TEST_F(AttachmentInserterTest, PastedClipboardImageIsNamedByItsDetectedFormat)
{
    openNewNote();
    const QByteArray png = encoded(filledImage(4, 4), "PNG");
    clipboard.image = png;
    // Set along with the image to show that the image is preferred and the text does not get into
    // the note.
    clipboard.text = QStringLiteral("ignored text");
    ASSERT_TRUE(awaitFuture(inserter->paste()));
    const QString path = QStringLiteral("attachment/1_5/") + md5Name(png, QStringLiteral("png"));
    EXPECT_EQ(text(), QStringLiteral("![image.png](") + path + QStringLiteral(")\n"));
    EXPECT_FALSE(controller->note()->id.isEmpty());
    const QList<ResourceRow> rows = resources();
    ASSERT_EQ(rows.size(), 1);
    // A clipboard image has no file name, so it gets "image" and the extension of its detected
    // format.
    EXPECT_EQ(rows[0].fileName, QStringLiteral("image.png"));
    EXPECT_EQ(rows[0].fileSize, png.size());

    // On Android the image comes through the clipboard channel.
    ScopedCurrentOs android(Os::Android);
    // With the clipboard port empty, the image can only come from the channel.
    clipboard.image.reset();
    // Not a complete GIF: the leading signature alone is enough to name the file, and the image is
    // not compressed on this way.
    channel.reply = QByteArray("GIF89a....");
    ASSERT_TRUE(awaitFuture(inserter->paste()));
    EXPECT_EQ(channel.calls, QStringList{QStringLiteral("com.zelvonotes/clipboard getClipboardImage")});
    EXPECT_TRUE(text().endsWith(QStringLiteral("![image.gif](attachment/1_5/") +
                                md5Name("GIF89a....", QStringLiteral("gif")) + QStringLiteral(")\n")));
}

TEST_F(AttachmentInserterTest, OverSizedClipboardImageIsRefused)
{
    openNewNote();
    // One byte above the limit, the smallest size that is refused.
    EXPECT_FALSE(awaitFuture(inserter->pasteClipboardImage(QByteArray(kMaxAttachmentBytes + 1, 'x'))));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].title, QStringLiteral("粘贴失败"));
    EXPECT_EQ(toasts[0].message, QStringLiteral("剪贴板图片大小超过限制"));
    // The size is checked before the note is saved, so a refused paste leaves the note without an
    // id.
    EXPECT_TRUE(controller->note()->id.isEmpty());
}

TEST_F(AttachmentInserterTest, PastedFilesAreLinkedByExtensionAndTextIsLeftOut)
{
    openNewNote();
    const QString big = source(QStringLiteral("big.png"), {});
    ASSERT_TRUE(QFile::resize(big, kMaxAttachmentBytes + 1));
    // Four files, of which two go in. Unlike with the picker, a missing or over-sized file is
    // passed over silently and does not cancel the rest.
    clipboard.files = {source(QStringLiteral("Shot.WEBP"), "w"), dir.filePath(QStringLiteral("missing.png")), big,
                       source(QStringLiteral("notes.txt"), "t")};
    clipboard.text = QStringLiteral("text");
    ASSERT_TRUE(awaitFuture(inserter->paste()));
    // The extension decides between image and plain link regardless of its case, so Shot.WEBP gets
    // the leading exclamation mark.
    EXPECT_EQ(text(), QStringLiteral("![Shot.WEBP](attachment/1_5/") + md5Name("w", QStringLiteral("webp")) +
                          QStringLiteral(")\n[notes.txt](attachment/1_5/") + md5Name("t", QStringLiteral("txt")) +
                          QStringLiteral(")\n"));
    EXPECT_EQ(resources().size(), 2);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(AttachmentInserterTest, PastedTextReplacesTheSelectionWithPlainLineEnds)
{
    // The guillemets mark the selection and the bar the cursor. In the first row the selected "cd"
    // is replaced, in the second the text goes in at the cursor, and without a marker it goes to
    // the end.
    const struct
    {
        const char *before;
        const char *after;
    } cases[] = {
        {"ab«cd»ef", "abx\ny\n|ef"},
        {"ab|cdef", "abx\ny\n|cdef"},
        {"abcdef", "abcdefx\ny\n|"},
    };
    // Has both a CR LF pair and a lone CR; each must become a single line feed, so "x\r\ny\r" is
    // inserted as "x\ny\n".
    clipboard.text = QStringLiteral("x\r\ny\r");
    for (const auto &c : cases) {
        loadMarked(QString::fromUtf8(c.before));
        EXPECT_TRUE(awaitFuture(inserter->paste()));
        EXPECT_EQ(current(), QString::fromUtf8(c.after)) << c.before;
    }
    clipboard.text = QString();
    loadMarked(QStringLiteral("a|b"));
    // Empty text counts as nothing to paste: the result is false and the text and cursor stay.
    EXPECT_FALSE(inserter->pasteText());
    EXPECT_EQ(current(), QStringLiteral("a|b"));
}

TEST(AttachmentRules, FormatsExtensionsAndSizes)
{
    // Data with NUL bytes needs an explicit length: without one the literal stops at the first
    // NUL, so the first RIFF row is just four bytes. "png" is also the answer for whatever is not
    // recognised, such as empty data, a signature cut short or a RIFF file that is not WEBP.
    const struct
    {
        QByteArray bytes;
        const char *format;
    } sniffs[] = {
        {QByteArray("\x89PNG\r\n\x1a\n", 8), "png"}, {QByteArray("\x89PNG", 4), "png"},
        {QByteArray("\xFF\xD8\xFF", 3), "jpg"},      {QByteArray("\xFF\xD8", 2), "png"},
        {"GIF89a", "gif"},                           {"GIF8", "png"},
        {"RIFF\0\0\0\0WEBP", "png"},                 {QByteArray("RIFF\0\0\0\0WEBP", 12), "webp"},
        {QByteArray("RIFF\0\0\0\0WAVE", 12), "png"}, {"BM", "bmp"},
        {"", "png"},
    };
    for (const auto &c : sniffs)
        EXPECT_EQ(sniffImageFormat(c.bytes), QString::fromUtf8(c.format)) << c.bytes.toHex().toStdString();

    // Only the last extension of the file's own name counts: "a.png.txt" is no image, a bare "png"
    // has no extension, and in "dir.png/a" the ending belongs to the folder.
    const struct
    {
        const char *name;
        bool image;
    } names[] = {{"a.PNG", true}, {"a.jpg", true}, {"a.JPEG", true}, {"a.gif", true}, {"a.webp", true},
                 {"a.bmp", true}, {"a.tif", false}, {"png", false},  {"a.png.txt", false}, {"dir.png/a", false}};
    for (const auto &c : names)
        EXPECT_EQ(isImageFileName(QString::fromUtf8(c.name)), c.image) << c.name;

    // Units step at 1024, and from KB upwards one decimal is shown: 1023 stays in bytes, and 1536
    // / 1024 gives 1.5 KB.
    const struct
    {
        qint64 bytes;
        const char *text;
    } sizes[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
                 {2097152, "2.0 MB"}, {33554432, "32.0 MB"}};
    for (const auto &c : sizes)
        EXPECT_EQ(formatByteSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;

    // The name goes into the link as it is, spaces included. The last argument chooses the image
    // form, and each link ends its own line.
    EXPECT_EQ(attachmentLink(QStringLiteral("a b.pdf"), QStringLiteral("attachment/3_5/0123.pdf"), false),
              QStringLiteral("[a b.pdf](attachment/3_5/0123.pdf)\n"));
    EXPECT_EQ(attachmentLink(QStringLiteral("image.png"), QStringLiteral("attachment/12_25/ab.png"), true),
              QStringLiteral("![image.png](attachment/12_25/ab.png)\n"));
}

TEST_F(AttachmentInserterTest, WithoutANoteNothingIsPickedOrStored)
{
    // The pickers do offer a file, so the refusals below come from the missing note and not from
    // an empty choice.
    picker.files = QStringList{source(QStringLiteral("a.txt"), "a")};
    picker.images = picker.files;
    EXPECT_FALSE(awaitFuture(inserter->insertAttachments()));
    EXPECT_FALSE(awaitFuture(inserter->insertImages()));
    EXPECT_FALSE(awaitFuture(inserter->pasteClipboardImage(QByteArray("\x89PNG\r\n\x1a\n", 8))));
    EXPECT_FALSE(awaitFuture(inserter->pasteFiles(*picker.files)));
    EXPECT_EQ(text(), QString());
    EXPECT_TRUE(resources().isEmpty());
    // Looks at the disk too: not even the folder for today has been created.
    EXPECT_FALSE(QFileInfo::exists(storage->attachmentDirectory() + QStringLiteral("/") +
                                   attachmentDayDirectory(QDateTime::currentDateTime())));
    // Without a note the date is today.
    EXPECT_EQ(inserter->attachmentDate().date(), QDate::currentDate());
}

TEST_F(AttachmentInserterTest, ACancelledPickerInsertsNothing)
{
    openNewNote(QStringLiteral("body"));
    picker.files = std::nullopt;
    // A list with only an empty path must end like a cancelled picker, with nothing inserted.
    picker.images = QStringList{QString()};
    EXPECT_FALSE(awaitFuture(inserter->insertAttachments()));
    EXPECT_FALSE(awaitFuture(inserter->insertImages()));
    EXPECT_EQ(text(), QStringLiteral("body"));
    EXPECT_TRUE(resources().isEmpty());
}

TEST(AttachmentCompress, GifIsKeptAsItIs)
{
    // A 1 by 1 GIF: Qt reads it but cannot write GIF.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                         "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                         43);
    if (!QImageReader::supportedImageFormats().contains("gif"))
        GTEST_SKIP() << "no GIF reader";
    // The bytes come back unchanged, since encoding them again would need a GIF writer.
    const std::optional<CompressedImage> out = compressImage({gif, QStringLiteral("gif"), kMaxImageSide});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->bytes, gif);
    EXPECT_EQ(out->extension, QStringLiteral("gif"));
    // The data is still decoded first: a valid signature with a broken body gives no result.
    EXPECT_FALSE(compressImage({QByteArray("GIF89a broken"), QStringLiteral("gif"), kMaxImageSide}));
}

TEST_F(AttachmentInserterTest, AStorageErrorEndsTheBatchBeforeAnythingIsInserted)
{
    openNewNote(QStringLiteral("body"));
    // The readable image comes first, so the unchanged text shows that links are inserted only
    // once the whole batch has succeeded. Here a missing file is an error, whereas pasteFiles()
    // skips it.
    picker.images = QStringList{source(QStringLiteral("ok.png"), "fine"), dir.filePath(QStringLiteral("gone.png"))};
    EXPECT_FALSE(awaitFuture(inserter->insertImages()));
    EXPECT_EQ(text(), QStringLiteral("body"));
    // The progress must be hidden on the error path too, or it would stay over the editor.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("正在处理 2 张图片..."), QStringLiteral("hidden")}));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].title, QStringLiteral("插入失败"));
    EXPECT_FALSE(toasts[0].message.isEmpty());
}

// A directory or a pipe among the picked or pasted files is left out; the others go in.
TEST_F(AttachmentInserterTest, DirectoriesAndSpecialFilesAmongTheFilesAreSkipped)
{
    openNewNote();
    // The folder has an image extension and the pipe below a text one, so the names alone do not
    // give them away.
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = dir.filePath(QStringLiteral("pipe.txt"));
    // Opening a pipe for reading blocks until something writes to it, so an inserter that tried to
    // read this one would hang the test.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    picker.files = QStringList{folder, source(QStringLiteral("a.txt"), "a"), pipe};
    ASSERT_TRUE(awaitFuture(inserter->insertAttachments()));
    EXPECT_EQ(text(), QStringLiteral("[a.txt](attachment/1_5/") + md5Name("a", QStringLiteral("txt")) + QStringLiteral(")\n"));

    loadMarked(QStringLiteral("|"));
    // The entries to skip come first here, so the image after them shows that the loop goes on
    // past both.
    clipboard.files = {pipe, folder, source(QStringLiteral("b.png"), "b")};
    ASSERT_TRUE(awaitFuture(inserter->paste()));
    EXPECT_EQ(text(), QStringLiteral("![b.png](attachment/1_5/") + md5Name("b", QStringLiteral("png")) + QStringLiteral(")\n"));
    EXPECT_TRUE(toasts.isEmpty());
}
