// Import and export hand their files to the pool and their notes to the store a batch at a time.
// These cases check what batching could break: the outcome of a run, an item failing inside a
// batch, the order of durability and report, and progress during the run.

#include "ExchangeFixture.h"
#include "support/PowerCutVfs.h"
#include "support/TestNames.h"

#include "core/AttachmentNaming.h"
#include "exchange/ExchangeRunners.h"
#include "exchange/MarkdownExporter.h"
#include "exchange/MarkdownImporter.h"

#include <SQLiteCpp/Statement.h>

#include <QObject>
#include <QRegularExpression>

#include <mutex>

namespace {

// Runs folder imports and notebook exports with a batch size chosen by the test, then compares log
// lines, stored notes and files between runs or with fixed expectations. A test fills the source
// folder first; runImport and runExport then collect the lines through a panel and return once the
// run is over. Results are read back in two ways: notesOf goes through the test's own database
// object, while the committed readers open a second connection and so see only what a transaction
// has already committed. Derived fixtures add a store that refuses one note and a VFS that can
// picture the disk at a given moment.
class ExchangeBatchesTest : public ExchangeFixture
{
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        source = path(QStringLiteral("src"));
        QDir().mkpath(source);
    }

    ExchangeServices batched(int maxItems)
    {
        // Only maxItems changes; the other batching settings and services stay as the fixture
        // gives them, so two runs differ in batch size alone.
        ExchangeServices s = services();
        s.batching.maxItems = maxItems;
        return s;
    }

    // The import section's start into notebook; onLine sees each line as it comes.
    QStringList runImport(const ExchangeServices &s, const QString &notebook,
                          ImportDuplicateStrategy strategy = ImportDuplicateStrategy::skip,
                          const std::function<void(const QString &)> &onLine = {})
    {
        QStringList lines;
        ExchangeRunPanel panel;
        panel.owner = &section;
        // The lambda holds references to lines and onLine, which live in this call, so the wait
        // below has to see the run finished before the function returns.
        panel.appendLog = [&](const QString &line) {
            lines.append(line);
            if (onLine)
                onLine(line);
        };
        MarkdownImporter importer(s);
        wait(runFolderImport(importer, panel, notebook, source, strategy));
        return lines;
    }

    QStringList runExport(const ExchangeServices &s, const QString &target)
    {
        QStringList lines;
        ExchangeRunPanel panel;
        panel.owner = &section;
        panel.appendLog = [&](const QString &line) { lines.append(line); };
        MarkdownExporter exporter(s);
        wait(runNotebookExport(exporter, panel, notebookId, target));
        return lines;
    }

    // Title, content and times of the notebook's notes, in title order, then creation order.
    QStringList notesOf(const QString &notebook)
    {
        return wait(database->run([notebook](SQLite::Database &db) {
            // The folder id is used to filter but is not part of the output, so the lists of two
            // notebooks can be compared directly. rowid settles the order of notes with equal
            // titles.
            SQLite::Statement q(db, "SELECT title, content, created_at, updated_at FROM notes WHERE folder_id = ? "
                                    "ORDER BY title, rowid");
            q.bind(1, notebook.toStdString());
            QStringList out;
            while (q.executeStep()) {
                out.append(QString::fromStdString(q.getColumn(0).getString()) + u'|'
                           + QString::fromStdString(q.getColumn(1).getString()) + u'|'
                           + QString::number(q.getColumn(2).getInt64()) + u'|' + QString::number(q.getColumn(3).getInt64()));
            }
            return out;
        }));
    }

    // Notes committed so far, seen through a connection of its own.
    qint64 committedNotes() const
    {
        SQLite::Database db(database->databasePath().toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM notes").getInt64();
    }

    // A committed note's content, seen through a connection of its own.
    QString committedContent(const QString &title) const
    {
        SQLite::Database db(database->databasePath().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT content FROM notes WHERE title = ?");
        q.bind(1, title.toStdString());
        return q.executeStep() ? QString::fromStdString(q.getColumn(0).getString()) : QString();
    }

    // Builds the link expected for an imported image: a day folder taken from mtime, then a file
    // name derived from the bytes. The tests pass the time of the note's file, not of the image:
    // shared.png is dated 1600000000000, but its link from a.md is expected under the day of
    // 1700000000000.
    QString storedLink(const QByteArray &bytes, qint64 mtime) const
    {
        return QStringLiteral("attachment/") + attachmentDayDirectory(QDateTime::fromMSecsSinceEpoch(mtime)) + u'/'
            + attachmentFileName(bytes, QStringLiteral("png"));
    }

    QString source;
    // Owner handed to every panel; as a member it outlives the runs started inside a test.
    QObject section;
};

// A folder with what each pass handles: linked images (one shared by two files), a link out of
// the folder, a file that is not UTF-8, and two files of one taken title.
void writeMixedFolder(const QString &source)
{
    // An ASSERT in here leaves only the lambda, not the test, so a failed write is recorded and
    // the later files are still written.
    const auto write = [&](const QString &name, const QByteArray &bytes, qint64 mtime) {
        const QString file = source + u'/' + name;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        // The file is closed first so that buffered bytes are flushed before the time is set; a
        // later flush would move the modification time again. Append mode reopens it without
        // truncating what was written.
        ASSERT_TRUE(out.open(QIODevice::ReadWrite | QIODevice::Append));
        out.setFileTime(QDateTime::fromMSecsSinceEpoch(mtime), QFileDevice::FileModificationTime);
    };
    write(QStringLiteral("img/shared.png"), "shared-bytes", 1600000000000);
    write(QStringLiteral("img/own.png"), "own-bytes", 1600000000000);
    write(QStringLiteral("a.md"), "![s](img/shared.png) and ![o](img/own.png)", 1700000000000);
    // The CRLF is deliberate: the note is expected to be stored with a plain newline.
    write(QStringLiteral("b.md"), "again ![s](img/shared.png)\r\nline", 1700000001000);
    write(QStringLiteral("c.md"), "[out](../elsewhere.txt)", 1700000002000);
    write(QStringLiteral("d.md"), "not \xFF text", 1700000003000);
    write(QStringLiteral("x.md"), "one", 1700000004000);
    // Both names give the title "x", which makes them two sources for one note. This needs a file
    // system that tells x.md from x.MD; otherwise the second write would replace the first file.
    write(QStringLiteral("x.MD"), "two ![s](img/shared.png)", 1700000005000);
    for (int i = 0; i < 6; ++i)
        write(QStringLiteral("n%1.md").arg(i), QByteArray("plain ") + QByteArray::number(i), 1700000010000 + i);
}

TEST_F(ExchangeBatchesTest, ImportGivesTheSameNotesAndLinesInBatchesOfOne)
{
    writeMixedFolder(source);
    const QString other = wait(database->createNotebook(QStringLiteral("第二")));
    listed = wait(database->getNotebooks());
    // Both notebooks start with the same note "x", with equal content and times, so that any later
    // difference comes from the import.
    for (const QString &notebook : {notebookId, other})
        wait(database->createNote([&] {
            Note note = makeNote(QStringLiteral("x"), QStringLiteral("old"), 1000, 2000);
            note.notebookId = notebook;
            return note;
        }()));

    const QStringList whole = runImport(batched(1000), notebookId, ImportDuplicateStrategy::append);
    const QStringList single = runImport(batched(1), other, ImportDuplicateStrategy::append);
    // The new notes are a, b, c, d and n0 to n5, ten in all; x.md and x.MD are the two appended to
    // "x". Attachments count per note that links them: two for a, one for b and one for x.MD make
    // 4, although only two different images exist. The link out of the folder and the non-UTF-8
    // file count as no failure.
    EXPECT_EQ(whole.last(), QStringLiteral("—— 导入完成：新建 10 篇，覆盖 0 篇，追加 2 篇，跳过 0 篇，失败 0 篇，附件 4 个 ——"));
    // The first line is left out of the comparison; the rest must match in text and order.
    EXPECT_EQ(single.mid(1), whole.mid(1)) << single.join(u'\n').toStdString();
    EXPECT_EQ(notesOf(other), notesOf(notebookId));

    const QString shared = storedLink("shared-bytes", 1700000000000);
    const QStringList notes = notesOf(notebookId);
    // Appending keeps the old text and the creation time 1000, joins the parts with blank lines,
    // and takes the update time of the last file appended, 1700000005000.
    EXPECT_TRUE(notes.contains(QStringLiteral("x|old\n\none\n\ntwo ![s](") + storedLink("shared-bytes", 1700000005000)
                               + QStringLiteral(")|1000|1700000005000")))
        << notes.join(u'\n').toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("b|again ![s](") + storedLink("shared-bytes", 1700000001000)
                               + QStringLiteral(")\nline|1700000001000|1700000001000")));
    EXPECT_TRUE(notes.value(0).startsWith(QStringLiteral("a|![s](") + shared + QStringLiteral(") and ![o](")));
    EXPECT_EQ(readAll(*storage->attachmentFileForLink(shared)), QByteArrayLiteral("shared-bytes"));
    EXPECT_TRUE(filesUnder(storage->attachmentDirectory()).filter(QStringLiteral(".tmp")).isEmpty());
}

struct MidBatchFailure
{
    const char *name;
    // Spliced into the trigger text as the first argument of RAISE, so it must be an SQLite
    // keyword valid there.
    const char *raise; // how the trigger ends the write of note "b"
};

class ImportFailureInBatchTest : public ExchangeBatchesTest, public ::testing::WithParamInterface<MidBatchFailure>
{
};

// The store refuses note "b" in the middle of one batch, ending the statement or the whole
// transaction: "a" and "c" are stored and reported, "b" fails with its line and keeps its linked
// file, and the counts say so.
TEST_P(ImportFailureInBatchTest, OnlyTheFailingNoteIsLost)
{
    writeFile(source + QStringLiteral("/a.md"), "first");
    writeFile(source + QStringLiteral("/b.md"), "![p](p.png)");
    writeFile(source + QStringLiteral("/p.png"), "png");
    writeFile(source + QStringLiteral("/c.md"), "third");
    // A TEMP trigger belongs to the connection that creates it and is not written to the database
    // file. ABORT undoes the failing statement and leaves the transaction open; ROLLBACK ends the
    // transaction, taking with it whatever the batch had written before "b". The expectations are
    // the same for both.
    const std::string trigger = std::string("CREATE TEMP TRIGGER refuse_b BEFORE INSERT ON notes WHEN NEW.title = 'b' "
                                            "BEGIN SELECT RAISE(")
        + GetParam().raise + ", 'refused'); END";
    wait(database->run([trigger](SQLite::Database &db) { db.exec(trigger); }));

    const QStringList lines = runImport(services(), notebookId);
    const qsizetype a = lines.indexOf(QStringLiteral("已导入「a」（0 个附件）"));
    // Only the presence of some reason is checked, not its wording.
    const qsizetype b = lines.indexOf(QRegularExpression(QStringLiteral("^导入「b」失败：.+")));
    const qsizetype c = lines.indexOf(QStringLiteral("已导入「c」（0 个附件）"));
    // indexOf gives -1 for a missing line, so a >= 0 together with the rising order also proves
    // that b and c were found.
    EXPECT_TRUE(a >= 0 && a < b && b < c) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导入完成：新建 2 篇，覆盖 0 篇，追加 0 篇，跳过 0 篇，失败 1 篇，附件 1 个 ——"));
    EXPECT_EQ(notesOf(notebookId).size(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE title IN ('a', 'c')")), 2);
    // The image of "b" was stored although its note was refused: one resource row remains, counted
    // as 1 attachment above, with no row tying it to a note.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM resources")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM note_resources")), 0);
}

INSTANTIATE_TEST_SUITE_P(Raise, ImportFailureInBatchTest,
                         ::testing::Values(MidBatchFailure{"statement", "ABORT"},
                                           MidBatchFailure{"transaction", "ROLLBACK"}),
                         [](const ::testing::TestParamInfo<MidBatchFailure> &info) { return std::string(info.param.name); });

// With batches of one, the first note is reported (and committed) while the others still wait.
TEST_F(ExchangeBatchesTest, ImportReportsEachBatchAsItIsCommitted)
{
    for (const char *name : {"a", "b", "c"})
        writeFile(source + u'/' + QLatin1String(name) + QStringLiteral(".md"), name);
    // Holds the committed count at the moment of each report. Three notes committed together would
    // give 3, 3, 3 instead of 1, 2, 3.
    QList<qint64> committedAtReport;
    runImport(batched(1), notebookId, ImportDuplicateStrategy::skip, [&](const QString &line) {
        if (line.startsWith(QStringLiteral("已导入")))
            committedAtReport.append(committedNotes());
    });
    EXPECT_EQ(committedAtReport, (QList<qint64>{1, 2, 3}));
}

// vfs is a member of the derived class, so it is destroyed before the members of the base
// fixtures. The database therefore has to be closed in TearDown, not left to its destructor.
class ImportPowerCutTest : public ExchangeBatchesTest
{
protected:
    void TearDown() override
    {
        database.reset(); // closed through the VFS while it is there
        ExchangeBatchesTest::TearDown();
    }

    PowerCutVfs vfs; // before the fixture opens the database, so that its connection goes through it
};

// The power goes at the moment each note is reported imported: the disk then holds that note and
// every one reported before it, and the file it links is in place.
TEST_F(ImportPowerCutTest, EveryNoteReportedImportedSurvives)
{
    for (int i = 0; i < 5; ++i)
        writeFile(source + QStringLiteral("/n%1.md").arg(i), QStringLiteral("text %1 ![p](p%1.png)").arg(i).toUtf8());
    for (int i = 0; i < 5; ++i)
        writeFile(source + QStringLiteral("/p%1.png").arg(i), QByteArray("png ") + QByteArray::number(i));

    // Guards synced, which the sync observer fills and the report callback reads.
    std::mutex mutex;
    QStringList synced;
    setSyncObserverForTesting([&](SyncKind kind, const QString &path) {
        std::lock_guard lock(mutex);
        synced.append((kind == SyncKind::directory ? QStringLiteral("folder ") : QStringLiteral("data ")) + path);
    });
    // The disk as it stood at one report, with the titles reported up to and including that one.
    struct Cut
    {
        PowerCutVfs::Image image;
        QStringList reported;
    };
    QList<Cut> cuts;
    QStringList reported;
    // Five notes at no more than two per batch need at least three batches, so cuts fall both
    // inside a batch's reports and between batches.
    runImport(batched(2), notebookId, ImportDuplicateStrategy::skip, [&](const QString &line) {
        if (!line.startsWith(QStringLiteral("已导入")))
            return;
        // Takes the title from between the corner brackets: a line starting 已导入「n0」 gives n0.
        reported.append(line.section(u'「', 1).section(u'」', 0, 0));
        // The image is taken before the checks below open another connection, so it shows the disk
        // as the report found it.
        cuts.append({vfs.image(), reported});
        // The content has the form "text 0 ![p](link)": everything after the first parenthesis is
        // kept and the closing one is cut off. A note not yet committed gives an empty link, and
        // the file check then fails.
        const QString link = committedContent(reported.last()).section(u'(', 1).chopped(1);
        const QString file = storage->attachmentFileForLink(link).value_or(QString());
        std::lock_guard lock(mutex);
        EXPECT_TRUE(QFileInfo(file).isFile()) << link.toStdString();
        EXPECT_TRUE(synced.contains(QStringLiteral("folder ") + QFileInfo(file).path()))
            << "the linked file's rename is synced before the note is reported";
    });
    // The observer refers to locals of this test, so it is removed before they go, and before the
    // ASSERT below can return early.
    setSyncObserverForTesting({});

    // Without this, a run that reported too little would pass by checking fewer cuts.
    ASSERT_EQ(cuts.size(), 5);
    const QString dataDir = QFileInfo(database->databasePath()).path();
    for (qsizetype n = 0; n < cuts.size(); ++n) {
        SCOPED_TRACE(QStringLiteral("cut %1").arg(n + 1).toStdString());
        const QString restored = path(QStringLiteral("cut%1").arg(n));
        // Every cut gets a folder of its own, so recovery in one copy cannot change another.
        PowerCutVfs::restore(cuts[n].image, dataDir, restored);
        // The "unix" VFS is named so that the copy is opened by SQLite's own file layer and not
        // the simulated one. It is opened for writing because SQLite may have to recover the
        // database on first use.
        SQLite::Database db(QDir(restored).filePath(QStringLiteral("diary.db")).toStdString(), SQLite::OPEN_READWRITE,
                            0, "unix");
        EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
        // Cut n + 1 must hold n + 1 titles, each exactly once. Notes already committed but not yet
        // reported may be there too and are not checked.
        for (const QString &title : cuts[n].reported) {
            SQLite::Statement q(db, "SELECT COUNT(*) FROM notes WHERE title = ?");
            q.bind(1, title.toStdString());
            ASSERT_TRUE(q.executeStep());
            EXPECT_EQ(q.getColumn(0).getInt64(), 1) << "note " << title.toStdString() << " lost";
        }
    }
}

TEST_F(ExchangeBatchesTest, ExportGivesTheSameFilesAndLinesInBatchesOfOne)
{
    const QString image = storage->storeAttachmentBytes("png-bytes", QStringLiteral("png"),
                                                        QDateTime::fromMSecsSinceEpoch(1700000000000));
    // The two notes share a title and an image, and the one with the later time is added first, so
    // order of insertion and order of time differ.
    addNote(QStringLiteral("同名"), QStringLiteral("second ![i](") + image + u')', 1700000000009);
    addNote(QStringLiteral("同名"), QStringLiteral("first ![i](") + image + u')', 1700000000008);
    // The same missing file is linked twice; the note still counts as exported.
    addNote(QStringLiteral("缺失"), QStringLiteral("[x](gone.pdf) [y](gone.pdf)"), 1700000000007);
    for (int i = 0; i < 6; ++i)
        addNote(QStringLiteral("笔记%1").arg(i), QStringLiteral("text %1").arg(i), 1700000000000 + i);
    const QString whole = path(QStringLiteral("whole"));
    const QString single = path(QStringLiteral("single"));
    QDir().mkpath(whole);
    QDir().mkpath(single);

    QStringList wholeLines = runExport(batched(1000), whole);
    QStringList singleLines = runExport(batched(1), single);
    // Nine notes go in: eight count as successes and the second 同名 as an appended duplicate. The
    // image linked by two notes counts once.
    EXPECT_EQ(wholeLines.last(), QStringLiteral("—— 导出完成：成功 8 个，重复追加 1 个，失败 0 个，附件 1 个 ——"));
    // The lines may name the target folder, which differs between the runs, so both paths become
    // one placeholder before comparing.
    wholeLines.replaceInStrings(whole, QStringLiteral("<target>"));
    singleLines.replaceInStrings(single, QStringLiteral("<target>"));
    EXPECT_EQ(singleLines, wholeLines) << singleLines.join(u'\n').toStdString();
    const QStringList files = filesUnder(whole + QStringLiteral("/工作笔记"));
    EXPECT_EQ(filesUnder(single + QStringLiteral("/工作笔记")), files);
    // Fixes the number of files as well, since two equally empty exports would pass the comparison
    // and the loop.
    EXPECT_EQ(files.size(), 9);
    for (const QString &file : files) {
        EXPECT_EQ(readAll(single + QStringLiteral("/工作笔记/") + file), readAll(whole + QStringLiteral("/工作笔记/") + file))
            << file.toStdString();
        // The runs write at different moments, so equal times show that the modification time is
        // set by the export and does not depend on when a batch was written.
        EXPECT_EQ(QFileInfo(single + QStringLiteral("/工作笔记/") + file).lastModified(),
                  QFileInfo(whole + QStringLiteral("/工作笔记/") + file).lastModified());
    }
}

} // namespace
