/*
 * Writes small document folders to disk and sends them through the folder import and notebook
 * export runners, then checks the log lines and the stored notes. The two run helpers wait for the
 * run to end and return its log, whose last line is the summary with the counts. Note texts are
 * read back from the database as a title-to-content map, so two notebooks can be compared whole.
 * The last test chains import, export and a second import into another notebook.
 */
#include "ExchangeFixture.h"

#include "exchange/ExchangeRunners.h"
#include "exchange/MarkdownExporter.h"
#include "exchange/MarkdownImporter.h"

#include <QObject>

namespace {

// Folders as people have them: Windows line ends, footnotes, links out of the folder, text in
// an unknown encoding; imported, exported and imported again.
class RealDocumentImportTest : public ExchangeFixture
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so the base one has to be called here.
        ExchangeFixture::SetUp();
        source = path(QStringLiteral("docs"));
        QDir().mkpath(source);
    }

    QStringList runImport(const QString &folder, const QString &notebook)
    {
        QStringList lines;
        ExchangeRunPanel panel;
        panel.owner = &section;
        // The callback writes to a local list by reference; that holds because wait() returns only
        // when the run is over.
        panel.appendLog = [&](const QString &line) { lines.append(line); };
        MarkdownImporter importer(services());
        wait(runFolderImport(importer, panel, notebook, folder, ImportDuplicateStrategy::skip));
        return lines;
    }

    // The export goes into a subfolder named after the notebook. The tests create the target
    // folder before they call this.
    QStringList runExport(const QString &notebook, const QString &folder)
    {
        QStringList lines;
        ExchangeRunPanel panel;
        panel.owner = &section;
        panel.appendLog = [&](const QString &line) { lines.append(line); };
        MarkdownExporter exporter(services());
        wait(runNotebookExport(exporter, panel, notebook, folder));
        return lines;
    }

    // Title -> content of every note of the notebook.
    QMap<QString, QString> contents(const QString &notebook)
    {
        // Keyed by title and sorted, so a comparison ignores ids and list order. Two notes with
        // the same title would collapse into one entry; the tests keep titles distinct within a
        // notebook.
        QMap<QString, QString> out;
        for (const Note &n : wait(database->getNotes(notebook, kDefaultNoteSort)))
            out.insert(n.title, wait(database->getNote(n.id))->content);
        return out;
    }

    QString source;
    QObject section;
};

TEST_F(RealDocumentImportTest, LinkAfterAFenceInAWindowsFileIsCopiedAndRewritten)
{
    writeFile(source + QStringLiteral("/img/p.png"), "png-bytes");
    // The closing fence ends in \r\n. If the \r kept it from being seen as a closing fence, the
    // image below would count as code and stay uncopied. The link inside the fence names a file
    // that does not exist and must be left alone.
    writeFile(source + QStringLiteral("/win.md"), "# T\r\n\r\n```\r\n[no](code.png)\r\n```\r\n\r\n![p](img/p.png)\r\n");
    const QStringList lines = runImport(source, notebookId);
    EXPECT_TRUE(lines.contains(QStringLiteral("已导入「win」（1 个附件）"))) << lines.join(u'\n').toStdString();
    const QString content = contents(notebookId).value(QStringLiteral("win"));
    EXPECT_FALSE(content.contains(u'\r'));
    EXPECT_TRUE(content.contains(QStringLiteral("[no](code.png)")));
    EXPECT_FALSE(content.contains(QStringLiteral("img/p.png")));
    EXPECT_TRUE(content.contains(QStringLiteral("![p](attachment/")));
}

TEST_F(RealDocumentImportTest, FootnoteTextIsNeverAFile)
{
    // A footnote definition has the shape of a reference definition, "[id]: target". The same file
    // name stands in a real image link and in the footnote prose, and only the first may be
    // rewritten.
    const QByteArray text = "Needs a kernel[^1] and a picture ![p](p.png).\n\n"
                            "[^1]: Older kernel versions may work, see p.png\n";
    writeFile(source + QStringLiteral("/p.png"), "png");
    writeFile(source + QStringLiteral("/notes.md"), text);
    const QStringList importLines = runImport(source, notebookId);
    EXPECT_TRUE(importLines.contains(QStringLiteral("已导入「notes」（1 个附件）"))) << importLines.join(u'\n').toStdString();
    const QString content = contents(notebookId).value(QStringLiteral("notes"));
    EXPECT_TRUE(content.endsWith(QStringLiteral("[^1]: Older kernel versions may work, see p.png\n")));
    EXPECT_FALSE(content.contains(QStringLiteral("(p.png)")));

    // Taken as a reference definition, this footnote would point to a file called "just", and the
    // export would log it as a missing attachment.
    addNote(QStringLiteral("脚注"), QStringLiteral("x[^a]\n\n[^a]: just prose\n"));
    QDir().mkpath(path(QStringLiteral("out")));
    const QStringList exportLines = runExport(notebookId, path(QStringLiteral("out")));
    EXPECT_TRUE(exportLines.filter(QStringLiteral("附件缺失")).isEmpty()) << exportLines.join(u'\n').toStdString();
}

TEST_F(RealDocumentImportTest, ImportExportImportGivesTheSameNotesAndAttachments)
{
    // The file does exist, one level above the imported folder, so its link is refused for where
    // it leads and not because nothing is there.
    writeFile(path(QStringLiteral("outside.md")), "outside");
    writeFile(source + QStringLiteral("/img/logo.png"), "logo-bytes");
    writeFile(source + QStringLiteral("/img/shot.jpg"), "shot-bytes");
    writeFile(source + QStringLiteral("/win.md"), "```\r\ncode\r\n```\r\n![s](img/shot.jpg)\r\n");
    writeFile(source + QStringLiteral("/refs.md"), "![logo][l] and [out](../outside.md) [^n]\n\n[^n]: a note\n[l]: img/logo.png\n");
    // \xE9 followed by a space is invalid in UTF-8, which needs a continuation byte there, and in
    // GBK, whose second byte starts at 0x40. The note is still imported, with one log line about
    // it.
    writeFile(source + QStringLiteral("/latin.md"), "Caf\xE9 \xE0 la cr\xE8me ![s](img/shot.jpg)\n");
    writeFile(source + QStringLiteral("/site.md"), "[home](/index.html)\n");
    const QStringList first = runImport(source, notebookId);
    // Attachments are counted per note: shot.jpg in win.md and again in latin.md, logo.png in
    // refs.md, which makes 3. Only two different files are stored, as the counts at the end show.
    ASSERT_EQ(first.last(), QStringLiteral("—— 导入完成：新建 4 篇，覆盖 0 篇，追加 0 篇，跳过 0 篇，失败 0 篇，附件 3 个 ——"))
        << first.join(u'\n').toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("链接指向导入文件夹之外，未导入：../outside.md（refs.md）")));
    EXPECT_TRUE(first.contains(QStringLiteral("链接指向导入文件夹之外，未导入：/index.html（site.md）")));
    EXPECT_EQ(first.filter(QStringLiteral("latin.md 既不是 UTF-8 也不是 GBK 文本")).size(), 1);

    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(out);
    const QStringList exported = runExport(notebookId, out);
    // Only the links out of the folder have nothing to copy.
    EXPECT_EQ(exported.filter(QStringLiteral("附件缺失")).size(), 2) << exported.join(u'\n').toStdString();

    const QString other = wait(database->createNotebook(QStringLiteral("再导入")));
    // The second import reads the exported notebook folder. Its target notebook is new and empty,
    // so the skip strategy has no duplicates to act on.
    const QStringList second = runImport(out + QStringLiteral("/工作笔记"), other);
    ASSERT_EQ(second.last(), QStringLiteral("—— 导入完成：新建 4 篇，覆盖 0 篇，追加 0 篇，跳过 0 篇，失败 0 篇，附件 3 个 ——"))
        << second.join(u'\n').toStdString();
    // The contents include the rewritten attachment links, so the second import must arrive at the
    // same link names as the first.
    EXPECT_EQ(contents(other), contents(notebookId));
    // The same bytes were stored under the same names: the attachment folder holds each once.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM resources")), 2);
    EXPECT_EQ(filesUnder(storage->attachmentDirectory()).size(), 2);
}

}  // namespace
