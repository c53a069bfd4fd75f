/*
 * Runs whole folder imports and checks the log, the notes and resource rows in the database, and
 * the attachment folder. A test fills source with files, calls runImport and reads the result
 * back. An import first settles titles that the notebook already has, then checks the links of
 * every remaining file, and only then writes, so a stop in the earlier steps must leave no note,
 * row or file behind. File times are set where they matter, because they become the times of the
 * notes.
 */
#include "ExchangeFixture.h"
#include "support/TestNames.h"

#include "exchange/ExchangeRunners.h"
#include "exchange/MarkdownImporter.h"

#include <QObject>
#include <QStringEncoder>

namespace {

class MarkdownImporterTest : public ExchangeFixture
{
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        source = path(QStringLiteral("src"));
        // The folder exists but is empty, which is a different abort from a folder that is
        // missing.
        QDir().mkpath(source);
    }

    QStringList runImport(ImportDuplicateStrategy strategy = ImportDuplicateStrategy::skip)
    {
        QStringList lines;
        ExchangeRunPanel panel;
        panel.owner = &section;
        panel.startRun = [&]() { lines.clear(); };
        panel.appendLog = [&](const QString &line) { lines.append(line); };
        MarkdownImporter importer(services());
        wait(runFolderImport(importer, panel, notebookId, source, strategy));
        return lines;
    }

    // Matches the title exactly and loads each hit by id. No match gives an empty list, which is
    // why callers that don't check the size use value(0): it yields a default Note instead of
    // reading past the end.
    QList<Note> notesNamed(const QString &title)
    {
        const QList<Note> listedNotes = wait(database->getNotes(notebookId, kDefaultNoteSort));
        QList<Note> out;
        for (const Note &n : listedNotes) {
            if (n.title == title)
                out.append(*wait(database->getNote(n.id)));
        }
        return out;
    }

    qint64 noteCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM notes")); }

    QString source;
    QObject section;
};

struct StrategyCase
{
    ImportDuplicateStrategy strategy;
    const char *announce;  // the pass-1 line for the existing title, empty for none
    // Empty for skip, which never reaches the existing note, so the test then looks for no such
    // line.
    const char *doneLine;
    const char *dupContent;
    const char *summary;
};

// Takes the parameter through WithParamInterface because the fixture already derives from gtest's
// Test; TestWithParam would bring in a second copy of that base.
class ImportStrategyTest : public MarkdownImporterTest, public ::testing::WithParamInterface<StrategyCase>
{
};

TEST_P(ImportStrategyTest, HandlesTheTakenTitleByStrategy)
{
    const StrategyCase &c = GetParam();
    // The times 1000 and 2000 are far from the file times set below, so each check shows which
    // source a time came from.
    Note existing = makeNote(QStringLiteral("重复"), QStringLiteral("old"), 1000, 2000);
    existing.tagNames = {QStringLiteral("标签")};
    const QString existingId = wait(database->createNote(existing));
    // The CRLF here must come out as a plain newline in the note.
    writeFile(source + QStringLiteral("/重复.md"), "new\r\ntext");
    writeFile(source + QStringLiteral("/新.md"), "fresh");
    // Neither this file nor the one in the subfolder is counted: only Markdown files directly in
    // the folder are taken.
    writeFile(source + QStringLiteral("/notes.txt"), "ignored");
    writeFile(source + QStringLiteral("/sub/inner.md"), "ignored");
    setMtime(source + QStringLiteral("/重复.md"), 1650000000000);
    setMtime(source + QStringLiteral("/新.md"), 1660000000000);

    const QStringList lines = runImport(c.strategy);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{QStringLiteral("开始导入到「工作笔记」"), QStringLiteral("源目录：") + source,
                                            QStringLiteral("找到 2 个 Markdown 文件")}));
    const QString announce = QString::fromUtf8(c.announce);
    EXPECT_TRUE(lines.contains(announce)) << announce.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("已导入「新」（0 个附件）")));
    if (*c.doneLine) {
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.doneLine)));
    }
    EXPECT_EQ(lines.last(), QString::fromUtf8(c.summary));
    // One reload for the whole run, under skip as well, because 新 is written in every case.
    EXPECT_EQ(reloads, 1);

    const Note dup = *wait(database->getNote(existingId));
    EXPECT_EQ(dup.content, QString::fromUtf8(c.dupContent));
    EXPECT_EQ(dup.createdAt, 1000);
    // Overwrite and append take the file's modification time, while skip leaves the note's own.
    // The creation time and the tags survive under all three strategies.
    EXPECT_EQ(dup.updatedAt, c.strategy == ImportDuplicateStrategy::skip ? 2000 : 1650000000000);
    EXPECT_EQ(dup.tagNames, QStringList{QStringLiteral("标签")});
    const QList<Note> fresh = notesNamed(QStringLiteral("新"));
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh[0].content, QStringLiteral("fresh"));
    // A new note gets both its times from the file's modification time.
    EXPECT_EQ(fresh[0].createdAt, 1660000000000);
    EXPECT_EQ(fresh[0].updatedAt, 1660000000000);
    EXPECT_EQ(notesNamed(QStringLiteral("重复")).size(), 1);
}

// 新 is the one new note in every case, and only the fate of 重复 moves between the other counts.
// Append joins the texts with a blank line: old, then new and text on two lines.
INSTANTIATE_TEST_SUITE_P(
    Strategies, ImportStrategyTest,
    ::testing::Values(
        StrategyCase{ImportDuplicateStrategy::skip, "跳过「重复」：目标笔记本已存在同名笔记", "", "old",
                     "—— 导入完成：新建 1 篇，覆盖 0 篇，追加 0 篇，跳过 1 篇，失败 0 篇，附件 0 个 ——"},
        StrategyCase{ImportDuplicateStrategy::overwrite, "将覆盖「重复」：目标笔记本已存在同名笔记",
                     "已覆盖「重复」（0 个附件）", "new\ntext",
                     "—— 导入完成：新建 1 篇，覆盖 1 篇，追加 0 篇，跳过 0 篇，失败 0 篇，附件 0 个 ——"},
        StrategyCase{ImportDuplicateStrategy::append, "将追加「重复」：目标笔记本已存在同名笔记",
                     "已追加到「重复」（0 个附件）", "old\n\nnew\ntext",
                     "—— 导入完成：新建 1 篇，覆盖 0 篇，追加 1 篇，跳过 0 篇，失败 0 篇，附件 0 个 ——"}),
    [](const ::testing::TestParamInfo<StrategyCase> &info) {
        // Keeps what follows the first dot of the strategy's text, which makes a short test name.
        return testName(importDuplicateStrategyText(info.param.strategy).section(u'.', 1));
    });

TEST_F(MarkdownImporterTest, AppendingTwoFilesOfOneTitleKeepsBoth)
{
    const QString existingId = addNote(QStringLiteral("x"), QStringLiteral("old"));
    // Both files have the title x, as the case of the extension doesn't count. The test needs a
    // file system that keeps x.md and x.MD apart.
    writeFile(source + QStringLiteral("/x.md"), "one");
    writeFile(source + QStringLiteral("/x.MD"), "two");
    runImport(ImportDuplicateStrategy::append);
    // The second append has to build on the result of the first. Working from the text as it was
    // before the run would give old and two, and lose one.
    EXPECT_EQ(wait(database->getNote(existingId))->content, QStringLiteral("old\n\none\n\ntwo"));
}

TEST_F(MarkdownImporterTest, EverythingSkippedEndsWithoutReload)
{
    addNote(QStringLiteral("a"), QStringLiteral("old"));
    writeFile(source + QStringLiteral("/a.md"), "new");
    const QStringList lines = runImport();
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{
        QStringLiteral("没有需要导入的新笔记（共跳过 1 篇）"),
        QStringLiteral("—— 导入完成：新建 0 篇，覆盖 0 篇，追加 0 篇，跳过 1 篇，失败 0 篇，附件 0 个 ——")}));
    // Nothing was written, so the home lists aren't reloaded.
    EXPECT_EQ(reloads, 0);
}

TEST_F(MarkdownImporterTest, OrderAndEncodings)
{
    QStringEncoder gbk("GBK");
    writeFile(source + QStringLiteral("/B.md"), gbk.encode(QStringLiteral("国标文本")));
    writeFile(source + QStringLiteral("/a.MD"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("带签名").toUtf8());
    const QStringList lines = runImport();
    // Files are taken in an order that ignores case. By character code B would come before a.
    EXPECT_LT(lines.indexOf(QStringLiteral("已导入「a」（0 个附件）")), lines.indexOf(QStringLiteral("已导入「B」（0 个附件）")));
    EXPECT_EQ(notesNamed(QStringLiteral("B")).value(0).content, QStringLiteral("国标文本"));
    // The byte order mark must not end up as the first character of the note.
    EXPECT_EQ(notesNamed(QStringLiteral("a")).value(0).content, QStringLiteral("带签名"));
}

// The title is the name without its last extension; a file named only ".md" is a note without title.
TEST_F(MarkdownImporterTest, TitleDropsOnlyTheLastExtension)
{
    writeFile(source + QStringLiteral("/a.b.md"), "dotted");
    writeFile(source + QStringLiteral("/.md"), "no name");
    const QStringList lines = runImport();
    EXPECT_TRUE(lines.contains(QStringLiteral("找到 2 个 Markdown 文件")));
    EXPECT_EQ(notesNamed(QStringLiteral("a.b")).value(0).content, QStringLiteral("dotted"));
    // The empty title is looked up with a null QString, which compares equal to an empty one.
    EXPECT_EQ(notesNamed(QString()).value(0).content, QStringLiteral("no name"));
    EXPECT_EQ(noteCount(), 2);
}

TEST_F(MarkdownImporterTest, UndecodableFileImportsWithReplacementCharacters)
{
    writeFile(source + QStringLiteral("/good.md"), "fine");
    writeFile(source + QStringLiteral("/bad.md"), "\xFF\xFE\xFF");  // UTF-16 mark: decodes
    writeFile(source + QStringLiteral("/worse.md"), "ok \xFF\x80 not text");
    const QStringList lines = runImport();
    EXPECT_EQ(lines.filter(QStringLiteral("worse.md 既不是 UTF-8 也不是 GBK 文本，已按 UTF-8 导入")).size(), 1);
    // The mark alone settles bad.md as UTF-16, so it gets no warning even though only half a code
    // unit follows.
    EXPECT_EQ(lines.filter(QStringLiteral("bad.md 既不是")).size(), 0);
    // The warning doesn't count as a failure: all three files become notes.
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导入完成：新建 3 篇，覆盖 0 篇，追加 0 篇，跳过 0 篇，失败 0 篇，附件 0 个 ——"));
    EXPECT_EQ(notesNamed(QStringLiteral("worse")).value(0).content, QStringLiteral("ok \uFFFD\uFFFD not text"));
}

TEST_F(MarkdownImporterTest, MissingLinkInAnyFileStopsBeforeAnyWrite)
{
    writeFile(source + QStringLiteral("/a.md"), "![p](img/p.png)");
    writeFile(source + QStringLiteral("/img/p.png"), "png");
    // Only missing.pdf is looked for on disk. The web address and the #top anchor are not file
    // links and don't count as missing.
    writeFile(source + QStringLiteral("/b.md"), "[x](missing.pdf) [w](https://example.com/x.png) [h](#top)");
    const QStringList lines = runImport();
    // Skips the three opening lines: the notebook, the source folder and the file count.
    EXPECT_EQ(lines.mid(3), (QStringList{
        QStringLiteral("开始校验 2 篇待导入笔记的链接..."),
        QStringLiteral("链接缺失：b.md 里的链接「missing.pdf」不存在"),
        QStringLiteral("—— 导入中止：链接校验失败，共 1 处链接缺失，已中止导入 ——")}));
    // The links of a.md are all in order, yet it isn't imported either, because the check covers
    // every file before the first write.
    EXPECT_EQ(noteCount(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM resources")), 0);
    EXPECT_TRUE(filesUnder(storage->attachmentDirectory()).isEmpty());
    EXPECT_EQ(reloads, 0);
}

TEST_F(MarkdownImporterTest, LinksLeavingTheFolderAreNeverFollowed)
{
    // Each target names a real file outside the import folder: the note comes in with its links
    // as written, nothing outside is read, and the log names each link.
    writeFile(path(QStringLiteral("secret.txt")), "secret");
    QDir().mkpath(path(QStringLiteral("outside")));
    writeFile(path(QStringLiteral("outside/leak.txt")), "leak");
    // The path linked/leak.txt looks harmless as text; only following the symbolic link shows that
    // it ends outside.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), source + QStringLiteral("/linked")));
    // Each entry takes another way out: plain steps up, percent-encoded dots, absolute paths, a
    // drive letter, a backslash, the symbolic link and a target in angle brackets.
    const QStringList targets = {QStringLiteral("../secret.txt"), QStringLiteral("../../etc/passwd"),
                                 QStringLiteral("%2e%2e/secret.txt"), path(QStringLiteral("secret.txt")),
                                 QStringLiteral("C:\\x"), QStringLiteral("..\\secret.txt"),
                                 QStringLiteral("linked/leak.txt"), QStringLiteral("<../outside/leak.txt>"),
                                 QStringLiteral("/usr/share/doc/x.html")};
    QString text;
    for (const QString &t : targets)
        text += QStringLiteral("[f](") + t + QStringLiteral(")\n");
    writeFile(source + QStringLiteral("/evil.md"), text.toUtf8());
    const QStringList lines = runImport();
    EXPECT_EQ(lines.filter(QStringLiteral("链接指向导入文件夹之外，未导入：")).size(), targets.size())
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("链接指向导入文件夹之外，未导入：../secret.txt（evil.md）")));
    // Unlike a missing file, a link that leaves the folder doesn't stop the import.
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导入完成：新建 1 篇，覆盖 0 篇，追加 0 篇，跳过 0 篇，失败 0 篇，附件 0 个 ——"));
    EXPECT_EQ(notesNamed(QStringLiteral("evil")).value(0).content, text);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM resources")), 0);
    EXPECT_TRUE(filesUnder(storage->attachmentDirectory()).isEmpty());
}

TEST_F(MarkdownImporterTest, AttachmentPathThatClimbsIsMissingNotFollowed)
{
    // Joined to the storage root, the link below would reach this existing file. As text it stays
    // within its folder, so it isn't reported as leaving; it must count as missing and abort the
    // import.
    writeFile(root() + QStringLiteral("/database/other.txt"), "x");
    writeFile(source + QStringLiteral("/a.md"), "[f](attachment/../database/other.txt)");
    const QStringList lines = runImport();
    EXPECT_TRUE(lines.contains(QStringLiteral("链接缺失：a.md 里的链接「attachment/../database/other.txt」不存在")));
    EXPECT_EQ(noteCount(), 0);
    EXPECT_TRUE(filesUnder(storage->attachmentDirectory()).isEmpty());
}

TEST_F(MarkdownImporterTest, LinkedFilesAreStoredAndEveryLinkRewritten)
{
    writeFile(source + QStringLiteral("/img/猫 图.PNG"), "cat-bytes");
    // The escapes decode to 猫 图.PNG. The link inside the backticks is code, so its missing
    // img/x.png doesn't abort the import.
    writeFile(source + QStringLiteral("/doc.md"),
              "![a](img/%E7%8C%AB%20%E5%9B%BE.PNG)\r\ntext ![b](img/%E7%8C%AB%20%E5%9B%BE.PNG) `[c](img/x.png)`");
    // The day folder of the stored image comes from the time of doc.md, so the expected path below
    // uses the same value.
    setMtime(source + QStringLiteral("/doc.md"), 1700000000000);
    const QStringList lines = runImport();
    EXPECT_TRUE(lines.contains(QStringLiteral("已导入「doc」（1 个附件）")));
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导入完成：新建 1 篇，覆盖 0 篇，追加 0 篇，跳过 0 篇，失败 0 篇，附件 1 个 ——"));
    // The stored name depends on the bytes and the lower-case extension, not on the name of the
    // source file.
    const QString stored = QStringLiteral("attachment/") + attachmentDayDirectory(QDateTime::fromMSecsSinceEpoch(1700000000000))
        + u'/' + attachmentFileName("cat-bytes", QStringLiteral("png"));
    const Note note = notesNamed(QStringLiteral("doc")).value(0);
    // Both links point at the one stored file, the CRLF has become a newline and the code span is
    // as written.
    EXPECT_EQ(note.content, QStringLiteral("![a](") + stored + QStringLiteral(")\ntext ![b](") + stored
                                + QStringLiteral(") `[c](img/x.png)`"));
    EXPECT_EQ(readAll(*storage->attachmentFileForLink(stored)), QByteArrayLiteral("cat-bytes"));
    // The original name, with its space and upper-case extension, is kept in the resource row. A
    // path without a row gives an empty string and fails the comparison.
    EXPECT_EQ(wait(database->run([stored](SQLite::Database &db) {
                  SQLite::Statement q(db, "SELECT filename FROM resources WHERE file_path = ?");
                  q.bind(1, stored.toStdString());
                  return q.executeStep() ? QString::fromStdString(q.getColumn(0).getString()) : QString();
              })),
              QStringLiteral("猫 图.PNG"));
    // Two links to one file make a single connection between note and resource.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM note_resources")), 1);
}

TEST_F(MarkdownImporterTest, MissingFolderOrNoMarkdown)
{
    const QString missing = path(QStringLiteral("none"));
    MarkdownImporter importer(services());
    QStringList lines;
    ExchangeRunPanel panel;
    // The other callbacks and the owner stay unset, so the run has to manage with a log alone.
    panel.appendLog = [&](const QString &line) { lines.append(line); };
    wait(runFolderImport(importer, panel, notebookId, missing));
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导入中止：目录不存在：") + missing + QStringLiteral(" ——"));
    // runImport uses the existing but still empty source folder, which gives the other abort
    // message.
    EXPECT_EQ(runImport().last(), QStringLiteral("—— 导入中止：目录下没有 Markdown 文件：") + source + QStringLiteral(" ——"));
    // Without a notebook or a folder nothing starts.
    lines.clear();
    wait(runFolderImport(importer, panel, std::nullopt, source));
    wait(runFolderImport(importer, panel, notebookId, std::nullopt));
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace
