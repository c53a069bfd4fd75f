/*
 * Exports single notes to Markdown, reads the copies back, and runs the two editor commands built
 * on those steps. The first two tests call the exporter and reimporter directly, comparing paths,
 * bytes, counts and the messages made from the results. The others go through TestHost, which
 * records toasts, dialogs, saves and text replacements in place of an editor page. Its saves reach
 * the fixture's database, so a test can tell what a command showed from what it stored.
 */
#include "ExchangeFixture.h"

#include "exchange/ExchangeExceptions.h"
#include "exchange/ExportedNoteReimporter.h"
#include "exchange/MarkdownExporter.h"
#include "exchange/NoteExchangeCommands.h"

namespace {

// The editor page as the commands see it, over the real store. A held save waits for release.
class TestHost : public NoteExchangeHost
{
public:
    explicit TestHost(DatabaseService &db) : m_db(db) {}

    QObject *context() override { return &m_context; }
    QFuture<bool> saveNote() override
    {
        ++saves;
        if (holdSave) {
            // Each held call gets a future of the same promise, so finishing it once releases all
            // the waiting commands.
            held.start();
            return held.future();
        }
        return store();
    }
    std::optional<Note> currentNote() const override { return note; }
    void flushPendingSnapshot() override {}
    void replaceEditorText(const QString &text) override
    {
        // Needs a note to be set. Marking it dirty is what makes the next save write the new text,
        // since store() skips a clean note.
        note->content = text;
        dirty = true;
        ++replaced;
    }
    void showToast(const QString &title, const QString &message) override { toasts.append({title, message}); }
    bool showMessageDialog(const QString &title, const QString &message) override
    {
        dialogs.append({title, message});
        return true;
    }

    // Empty means the editor has no note yet; the export command answers that with a failure
    // toast.
    std::optional<Note> note;
    bool dirty = false;
    bool holdSave = false;
    QPromise<bool> held;
    int saves = 0;
    int replaced = 0;
    QList<QPair<QString, QString>> toasts;
    QList<QPair<QString, QString>> dialogs;

private:
    // An empty id means the note was never stored, so it is created and takes the returned id;
    // otherwise it is updated. With no note or no change it writes nothing and still reports
    // success. The dirty flag is cleared before the wait, so a second save arriving meanwhile does
    // not write again.
    QFuture<bool> store()
    {
        if (note && dirty) {
            dirty = false;
            if (note->id.isEmpty())
                note->id = co_await inContext(&m_context, m_db.createNote(*note));
            else
                co_await inContext(&m_context, m_db.updateNote(*note));
        }
        co_return true;
    }

    DatabaseService &m_db;
    // Handed to the commands through context(). It dies with the host, which is how the last test
    // takes the page away from a waiting command.
    QObject m_context;
};

class NoteExportTest : public ExchangeFixture
{
};

TEST_F(NoteExportTest, ExportAndReadBackRoundTrip)
{
    const QString image = storage->storeAttachmentBytes("img", QStringLiteral("png"), QDateTime::fromMSecsSinceEpoch(1700000000000));
    // One link has a stored file and the other has none, so a single export covers both the copied
    // and the missing count.
    Note note = makeNote(QStringLiteral("周报"), QStringLiteral("![i](") + image + QStringLiteral(") [m](gone.pdf)"));
    note.id = wait(database->createNote(note));

    const NoteExportResult exported = wait(MarkdownExporter(services()).exportNote(note));
    const QString folder = root() + QStringLiteral("/export/工作笔记");
    EXPECT_EQ(exported.filePath, folder + QStringLiteral("/周报.md"));
    EXPECT_EQ(exported.copied, 1);
    EXPECT_EQ(exported.missing, QStringList{QStringLiteral("gone.pdf")});
    // The text goes out unchanged: the image is copied to the same relative path beside the note,
    // so its link works as it stands.
    EXPECT_EQ(readAll(exported.filePath), note.content.toUtf8());
    EXPECT_EQ(readAll(folder + u'/' + image), QByteArrayLiteral("img"));
    EXPECT_EQ(noteExportMessage(exported), QStringLiteral("已导出到：\n") + exported.filePath
                                               + QStringLiteral("\n\n附件/图片：1 个\n\n以下 1 个引用文件缺失，未导出：\n• gone.pdf\n"));

    // Edited outside: a new image beside the file, Windows line ends.
    writeFile(folder + QStringLiteral("/pics/new.jpg"), "new-image");
    writeFile(exported.filePath, (note.content + QStringLiteral("\r\n![n](pics/new.jpg)")).toUtf8());
    const ReimportResult back = wait(ExportedNoteReimporter(services()).readExportedCopy(note));
    // The expected link is built from the note's creation day, the image bytes and the extension,
    // so the new picture is filed under the note's day and not the day of the import.
    const QString stored = QStringLiteral("attachment/") + attachmentDayDirectory(QDateTime::fromMSecsSinceEpoch(note.createdAt))
        + u'/' + attachmentFileName("new-image", QStringLiteral("jpg"));
    EXPECT_EQ(back.text, QStringLiteral("![i](") + image + QStringLiteral(") [m](gone.pdf)\n![n](") + stored + u')');
    // The image that was already stored counts as well as the new one, hence 2.
    EXPECT_EQ(back.copied, 2);
    EXPECT_EQ(back.missing, QStringList{QStringLiteral("gone.pdf")});
    EXPECT_EQ(readAll(*storage->attachmentFileForLink(stored)), QByteArrayLiteral("new-image"));
    EXPECT_EQ(reimportToastMessage(back), QStringLiteral("已导入 2 个附件\n1 个链接文件缺失：gone.pdf"));

    // Exporting again replaces the file.
    wait(MarkdownExporter(services()).exportNote(note));
    // The file held the outside edit until this export, so a match shows that it was overwritten,
    // not appended to or written under another name.
    EXPECT_EQ(readAll(exported.filePath), note.content.toUtf8());
}

TEST_F(NoteExportTest, UnlistedNotebookAndMissingCopy)
{
    // An empty title and a notebook id that is not in the store each get a fallback name in the
    // path. The note itself is never stored: the exporter works from the Note it is given.
    Note note = makeNote(QStringLiteral(""), QStringLiteral("x"));
    note.notebookId = QStringLiteral("ffffffffffffffff");
    const NoteExportResult exported = wait(MarkdownExporter(services()).exportNote(note));
    EXPECT_EQ(exported.filePath, root() + QStringLiteral("/export/未分类/无标题.md"));

    // The new title changes the expected path to a file that no export has written.
    note.title = QStringLiteral("从未导出");
    try {
        wait(ExportedNoteReimporter(services()).readExportedCopy(note));
        // Without this line the test would pass when nothing is thrown. The try block is used so
        // that the message can be compared too.
        ADD_FAILURE() << "no error";
    } catch (const ReimportException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("未找到导出文件：export/未分类/从未导出.md"));
    }
}

TEST_F(NoteExportTest, EditorCommands)
{
    TestHost host(*database);
    wait(onEditorExportCommand(host, services()));
    ASSERT_EQ(host.toasts.size(), 1);
    EXPECT_EQ(host.toasts[0], qMakePair(QStringLiteral("导出失败"), QStringLiteral("笔记尚未就绪，无法导出")));

    // A new note is saved before its read-back; without an exported copy the editor is left alone.
    host.note = makeNote(QStringLiteral("草稿"), QStringLiteral("draft"));
    // Without the flag store() would write nothing, and the note would get no id from the
    // database.
    host.dirty = true;
    wait(importExportedCopyIntoEditor(host, services()));
    EXPECT_FALSE(host.note->id.isEmpty());
    EXPECT_EQ(host.replaced, 0);
    EXPECT_EQ(host.toasts.last(), qMakePair(QStringLiteral("未找到导出文件"), QStringLiteral("未找到导出文件：export/工作笔记/草稿.md")));

    wait(onEditorExportCommand(host, services()));
    ASSERT_EQ(host.dialogs.size(), 1);
    EXPECT_EQ(host.dialogs[0].first, QStringLiteral("导出完成"));
    writeFile(root() + QStringLiteral("/export/工作笔记/草稿.md"), "edited outside");
    wait(importExportedCopyIntoEditor(host, services()));
    EXPECT_EQ(host.replaced, 1);
    EXPECT_EQ(host.toasts.last(), qMakePair(QStringLiteral("导入完成"), QStringLiteral("已导入 0 个附件")));
    // Only a save writes to the database, so this shows that the command saved after it replaced
    // the editor text.
    EXPECT_EQ(wait(database->getNote(host.note->id))->content, QStringLiteral("edited outside"));
}

// The editor page closing while a command waits for its save: the command ends there, without
// a toast or a text change on the page that is gone.
TEST_F(NoteExportTest, ACommandEndsWithItsPage)
{
    auto host = std::make_unique<TestHost>(*database);
    host->note = makeNote(QStringLiteral("草稿"), QStringLiteral("draft"));
    host->holdSave = true;
    QFuture<void> importing = importExportedCopyIntoEditor(*host, services());
    QFuture<void> exporting = onEditorExportCommand(*host, services());
    // Both commands have reached their save without the event loop running, so both are waiting
    // when the page goes.
    ASSERT_EQ(host->saves, 2);
    // The promise is moved out first because destroying an unfinished QPromise cancels its future.
    // The commands would then end because of the save, not because of the missing page.
    QPromise<bool> held = std::move(host->held);
    host.reset();
    // The save now succeeds, which leaves the destroyed page as the only reason for the commands
    // to be cancelled.
    held.addResult(true);
    held.finish();
    EXPECT_THROW(wait(importing), OperationCancelled);
    EXPECT_THROW(wait(exporting), OperationCancelled);
}

} // namespace
