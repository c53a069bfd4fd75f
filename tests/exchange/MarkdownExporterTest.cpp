/*
 * Runs whole notebook exports and checks the log lines together with the files on disk. Each test
 * puts notes into the database, calls runExport with a target folder and reads the notebook's
 * folder below it. The log is part of the contract here, down to the counts in its last line. Two
 * tests replace the rename function, one to make it fail and one to record the order of disk
 * operations.
 */
#include "ExchangeFixture.h"

#include "core/AtomicFile.h"
#include "exchange/ExchangeExceptions.h"
#include "exchange/ExchangeRunners.h"
#include "exchange/MarkdownExporter.h"

#include <QObject>
#include <QRegularExpression>

#include <cstdio>
#include <mutex>

namespace {

class MarkdownExporterTest : public ExchangeFixture
{
protected:
    // Runs the export section's start command; gives the log lines.
    QStringList runExport(const QString &target)
    {
        QStringList lines;
        int starts = 0;
        int finishes = 0;
        ExchangeRunPanel panel;
        panel.owner = &section;
        // Clears the log at the start, so the lines returned belong to this run alone.
        panel.startRun = [&]() { ++starts; lines.clear(); };
        panel.appendLog = [&](const QString &line) { lines.append(line); };
        panel.finishRun = [&]() { ++finishes; };
        MarkdownExporter exporter(services());
        // The callbacks capture locals by reference, so the run has to end before this function
        // returns.
        wait(runNotebookExport(exporter, panel, notebookId, target));
        // Aborted runs come through here too, so a run that stops early must still start and
        // finish exactly once.
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(finishes, 1);
        return lines;
    }

    // Returns the link to put into a note. The export writes the file to the same relative path
    // inside the notebook folder.
    QString storeAttachment(const QByteArray &bytes)
    {
        return storage->storeAttachmentBytes(bytes, QStringLiteral("png"), QDateTime::fromMSecsSinceEpoch(1700000000000));
    }

    // Owner of the run panel. As a member it outlives each run.
    QObject section;
};

TEST_F(MarkdownExporterTest, WritesTheNotebookFolderWithLinkedFilesAndCollisions)
{
    const QString target = path(QStringLiteral("out"));
    QDir().mkpath(target);
    const QString image = storeAttachment(QByteArrayLiteral("png-bytes"));
    // Beside the notebook folder inside the target, and outside the target.
    writeFile(target + QStringLiteral("/side/pic.png"), "side");
    setMtime(target + QStringLiteral("/side/pic.png"), 1600000000000);
    writeFile(path(QStringLiteral("secret.txt")), "secret");
    // Newest change first: 同名 (b) is exported before 同名 (a).
    addNote(QStringLiteral("同名"), QStringLiteral("second ![i](") + image + u')', 1700000000005);
    addNote(QStringLiteral("同名"), QStringLiteral("first ![i](") + image + QStringLiteral(") [gone](nope.txt)"), 1700000000004);
    addNote(QStringLiteral("   "), QStringLiteral("blank [gone](nope.txt)"), 1700000000003);
    // Links resolve from the notebook folder out/工作笔记. So ../side/pic.png is out/side/pic.png,
    // still inside the target, while ../../secret.txt and the absolute link both reach the file
    // beside out.
    addNote(QStringLiteral("a/b:c"),
            QStringLiteral("[up](../side/pic.png) [evil](../../secret.txt) [abs](") + path(QStringLiteral("secret.txt")) + u')',
            1700000000002);

    const QStringList lines = runExport(target);
    const QString folder = target + QStringLiteral("/工作笔记");
    EXPECT_EQ(lines.mid(0, 5), (QStringList{
        QStringLiteral("开始导出「工作笔记」"),
        QStringLiteral("目标文件夹：") + target,
        QStringLiteral("导出目录：") + folder,
        QStringLiteral("共 4 篇笔记待导出"),
        QStringLiteral("已导出「同名」"),
    }));
    EXPECT_TRUE(lines.contains(QStringLiteral("附件缺失：「同名」引用的「nope.txt」不存在，已跳过")));
    // Two notes link to nope.txt, but it is reported once, under the first of them to be exported.
    EXPECT_EQ(lines.filter(QStringLiteral("nope.txt")).size(), 1);
    // Links that leave the target folder are not followed.
    EXPECT_TRUE(lines.contains(QStringLiteral("附件缺失：「a/b:c」引用的「../../secret.txt」不存在，已跳过")));
    EXPECT_TRUE(lines.contains(QStringLiteral("附件缺失：「a/b:c」引用的「") + path(QStringLiteral("secret.txt"))
                               + QStringLiteral("」不存在，已跳过")));
    // The title is matched by file name: the older 同名 finds the file that the newer one has just
    // made and is added to it.
    EXPECT_TRUE(lines.contains(QStringLiteral("已追加「同名」到已存在的 同名.md")));
    EXPECT_TRUE(lines.contains(QStringLiteral("已导出「   」")));
    EXPECT_TRUE(lines.contains(QStringLiteral("已导出「a/b:c」")));
    // The three successes are the first 同名, the blank title and a/b:c. The image is linked from
    // two notes but counts once, and side/pic.png is the second attachment.
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导出完成：成功 3 个，重复追加 1 个，失败 0 个，附件 2 个 ——"));

    // The file linked as ../side/pic.png is copied to side/pic.png inside the notebook folder,
    // without the leading step up.
    QStringList expectedFiles{image, QStringLiteral("a_b_c.md"), QStringLiteral("side/pic.png"),
                              QStringLiteral("同名.md"), QStringLiteral("无标题.md")};
    expectedFiles.sort();
    EXPECT_EQ(filesUnder(folder), expectedFiles);
    EXPECT_EQ(readAll(folder + u'/' + image), QByteArrayLiteral("png-bytes"));
    // Appended notes are parted from the earlier text by one blank line.
    EXPECT_EQ(readAll(folder + QStringLiteral("/同名.md")),
              (QStringLiteral("second ![i](") + image + QStringLiteral(")\n\nfirst ![i](") + image
               + QStringLiteral(") [gone](nope.txt)")).toUtf8());
    // A note's file carries the note's updatedAt, and a copied file keeps the time of its source.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/无标题.md")).lastModified().toMSecsSinceEpoch(), 1700000000003);
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/side/pic.png")).lastModified().toMSecsSinceEpoch(), 1600000000000);

    // A second run appends every note again and finds its linked files in place.
    const QStringList again = runExport(target);
    EXPECT_EQ(again.first(), QStringLiteral("开始导出「工作笔记」"));
    // Linked files that are already there still count, so the total stays at 2.
    EXPECT_EQ(again.last(), QStringLiteral("—— 导出完成：成功 0 个，重复追加 4 个，失败 0 个，附件 2 个 ——"));
    EXPECT_EQ(readAll(folder + u'/' + image), QByteArrayLiteral("png-bytes"));
}

TEST_F(MarkdownExporterTest, MissingTargetFolderOrNotebookAbortsBeforeWriting)
{
    const QString missing = path(QStringLiteral("nowhere"));
    EXPECT_EQ(runExport(missing).last(), QStringLiteral("—— 导出中止：目标文件夹不存在：") + missing + QStringLiteral(" ——"));
    // The export doesn't create a missing target folder.
    EXPECT_FALSE(QFileInfo::exists(missing));

    QDir().mkpath(path(QStringLiteral("out")));
    // With the list empty the notebook has no name to show, so the first log line falls back to
    // its id.
    listed.clear();
    const QStringList lines = runExport(path(QStringLiteral("out")));
    EXPECT_EQ(lines.first(), QStringLiteral("开始导出「") + notebookId + QStringLiteral("」"));
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导出中止：笔记本不存在 ——"));
    EXPECT_TRUE(filesUnder(path(QStringLiteral("out"))).isEmpty());
}

TEST_F(MarkdownExporterTest, FailedAppendLeavesTheEarlierFileWhole)
{
    const QString target = path(QStringLiteral("out"));
    const QString folder = target + QStringLiteral("/工作笔记");
    // Stands for the result of an earlier export, so the note 笔记 has to be appended to it.
    writeFile(folder + QStringLiteral("/笔记.md"), "earlier export");
    addNote(QStringLiteral("笔记"), QStringLiteral("new text"));
    // Fails the step that would put the new content in place, after it has been written elsewhere.
    // The old file must not have been touched by then.
    setRenameFunctionForTesting([](const QString &, const QString &, QString *error) {
        *error = QStringLiteral("disk full");
        return false;
    });
    const QStringList lines = runExport(target);
    setRenameFunctionForTesting({});
    // Matches only the start of the line, as the reason for the failure follows it.
    EXPECT_EQ(lines.filter(QStringLiteral("导出「笔记」失败：")).size(), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导出完成：成功 0 个，重复追加 0 个，失败 1 个，附件 0 个 ——"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/笔记.md")), QByteArrayLiteral("earlier export"));
    EXPECT_EQ(filesUnder(folder), QStringList{QStringLiteral("笔记.md")});  // no temp file left
}

// A power cut during an export finds each file old or new, never empty or half-written: every file
// reaches the disk before the first rename puts one in place, and the folders the renames changed
// are synced after the last.
TEST_F(MarkdownExporterTest, EveryFileIsSyncedBeforeAnyTakesItsPlace)
{
    const QString target = path(QStringLiteral("out"));
    const QString folder = target + QStringLiteral("/工作笔记");
    // Makes one of the three targets an existing file, so replacing and creating are both covered.
    writeFile(folder + QStringLiteral("/同名.md"), "earlier export");
    const QString image = storeAttachment(QByteArrayLiteral("png-bytes"));
    addNote(QStringLiteral("同名"), QStringLiteral("second ![i](") + image + u')', 1700000000005);
    addNote(QStringLiteral("同名"), QStringLiteral("first"), 1700000000004);
    addNote(QStringLiteral("其他"), QStringLiteral("other"), 1700000000003);

    // Guards events, since the hooks may be called from a thread other than the test's.
    std::mutex mutex;
    QStringList events;
    setSyncObserverForTesting([&](SyncKind kind, const QString &path) {
        std::lock_guard lock(mutex);
        events.append((kind == SyncKind::directory ? QStringLiteral("folder ") : QStringLiteral("data ")) + path);
    });
    setRenameFunctionForTesting([&](const QString &from, const QString &to, QString *error) {
        {
            std::lock_guard lock(mutex);
            events.append(QStringLiteral("rename ") + to);
        }
        // Does the real rename, so the export completes and its files can be checked as well. The
        // lock is already released at this point.
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        *error = QStringLiteral("rename failed");
        return false;
    });
    const QStringList lines = runExport(target);
    // Both hooks capture locals of this test and must be gone before it returns. TearDown clears
    // only the rename one.
    setRenameFunctionForTesting({});
    setSyncObserverForTesting({});

    // 同名.md was there before the run, so both notes of that title count as appended and only 其他 is
    // new.
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导出完成：成功 1 个，重复追加 2 个，失败 0 个，附件 1 个 ——"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/同名.md")), QByteArrayLiteral("earlier export\n\nsecond ![i](")
                                                           + image.toUtf8() + QByteArrayLiteral(")\n\nfirst"));
    const QStringList renames = events.filter(QRegularExpression(QStringLiteral("^rename ")));
    // One rename each for 同名.md, 其他.md and the image. The two notes added to 同名.md share a single
    // rename.
    EXPECT_EQ(renames.size(), 3) << events.join(u'\n').toStdString();
    const qsizetype firstRename = events.indexOf(renames.value(0));
    const qsizetype lastRename = events.indexOf(renames.value(renames.size() - 1));
    EXPECT_GT(firstRename, 0);
    EXPECT_TRUE(events.mid(0, firstRename).filter(QRegularExpression(QStringLiteral("^data "))).size() >= 1)
        << "the files are synced before the first rename:\n" << events.join(u'\n').toStdString();
    // Together with the check above this fixes the order: data syncs occur before the first rename
    // and none comes after it.
    EXPECT_TRUE(events.mid(firstRename).filter(QRegularExpression(QStringLiteral("^data "))).isEmpty())
        << events.join(u'\n').toStdString();
    const QStringList afterRenames = events.mid(lastRename + 1);
    // The image lies in a subfolder, whose changed entry needs a sync of its own besides the
    // notebook folder's.
    const QString imageFolder = QFileInfo(folder + u'/' + image).absolutePath();
    EXPECT_TRUE(afterRenames.contains(QStringLiteral("folder ") + folder)) << events.join(u'\n').toStdString();
    EXPECT_TRUE(afterRenames.contains(QStringLiteral("folder ") + imageFolder)) << events.join(u'\n').toStdString();
    EXPECT_EQ(filesUnder(folder).filter(QStringLiteral(".tmp")), QStringList()) << "no temporary file left";
}

TEST_F(MarkdownExporterTest, LongChineseTitleIsExportedUnderACappedName)
{
    QDir().mkpath(path(QStringLiteral("out")));
    // 150 characters of 3 bytes make 450 bytes, well over the 255 that common file systems allow
    // for a name.
    addNote(QString(150, QChar(0x6587)), QStringLiteral("long"));
    const QStringList lines = runExport(path(QStringLiteral("out")));
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导出完成：成功 1 个，重复追加 0 个，失败 0 个，附件 0 个 ——"));
    const QStringList files = filesUnder(path(QStringLiteral("out/工作笔记")));
    ASSERT_EQ(files.size(), 1);
    EXPECT_LE(files.first().toUtf8().size(), 255);
}

} // namespace
