#include "ExchangeFixture.h"
#include "support/HostileSymlinks.h"

#include "core/RealPathConfinement.h"
#include "store/AppException.h"
#include "exchange/ExchangePaths.h"
#include "exchange/ExchangeRunners.h"
#include "exchange/ExportedNoteReimporter.h"
#include "exchange/MarkdownExporter.h"
#include "exchange/MarkdownImporter.h"

#include <QDirIterator>
#include <QObject>

namespace {

// Links in the attachment folder that lead out of it are never followed by an import, a notebook
// export, a single-note export or its read-back; links that stay inside keep working.
class SymlinkConfinementTest : public ExchangeFixture, public ::testing::WithParamInterface<HostileSymlinkCase>
{
protected:
    void SetUp() override
    {
        ExchangeFixture::SetUp();
        HostileSymlinkLayout::plant(storage->attachmentDirectory(), root(), cfgDir(), path(QStringLiteral("outside")));
        source = path(QStringLiteral("src"));
        target = path(QStringLiteral("out"));
        QDir().mkpath(source);
        QDir().mkpath(target);
    }

    QString link() const { return QString::fromUtf8(GetParam().link); }

    QStringList runImport()
    {
        QStringList lines;
        ExchangeRunPanel panel;
        panel.owner = &section;
        panel.appendLog = [&](const QString &line) { lines.append(line); };
        MarkdownImporter importer(services());
        wait(runFolderImport(importer, panel, notebookId, source, ImportDuplicateStrategy::skip));
        return lines;
    }

    QStringList runExport()
    {
        QStringList lines;
        ExchangeRunPanel panel;
        panel.owner = &section;
        panel.appendLog = [&](const QString &line) { lines.append(line); };
        MarkdownExporter exporter(services());
        wait(runNotebookExport(exporter, panel, notebookId, target));
        return lines;
    }

    // Every file under the storage root's attachment folder whose bytes are the secret's or
    // cfg.json's: what an import that followed a bad link would have stored.
    QStringList leakedCopies(const QString &folder)
    {
        QStringList out;
        const QByteArray cfg = readAll(cfgDir() + QStringLiteral("/cfg.json"));
        // Links themselves (the planted ones) are neither listed nor entered.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QByteArray bytes = readAll(file);
            if (bytes == HostileSymlinkLayout::secretBytes || bytes == cfg)
                out.append(file);
        }
        return out;
    }

    QString source;
    QString target;
    QObject section;
};

TEST_P(SymlinkConfinementTest, FolderImport)
{
    writeFile(source + QStringLiteral("/note.md"), (QStringLiteral("![p](") + link() + QStringLiteral(")\n")).toUtf8());
    const QStringList lines = runImport();
    if (GetParam().followed) {
        EXPECT_TRUE(lines.contains(QStringLiteral("已导入「note」（1 个附件）"))) << lines.join(u'\n').toStdString();
        const QString stored = attachmentLinkPath(HostileSymlinkLayout::realBytes, QStringLiteral("png"),
                                                  QDateTime::currentDateTime());
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM resources")), 1);
        EXPECT_EQ(readAll(*storage->attachmentFileForLink(stored)), HostileSymlinkLayout::realBytes);
    } else {
        EXPECT_TRUE(lines.contains(QStringLiteral("链接缺失：note.md 里的链接「") + link() + QStringLiteral("」不存在")))
            << lines.join(u'\n').toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM notes")), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM resources")), 0);
    }
    EXPECT_EQ(leakedCopies(storage->attachmentDirectory()), QStringList());
}

TEST_P(SymlinkConfinementTest, NotebookExport)
{
    addNote(QStringLiteral("笔记"), QStringLiteral("![p](") + link() + u')');
    const QStringList lines = runExport();
    const QString copy = target + QStringLiteral("/工作笔记/") + safeRelativePath(link());
    if (GetParam().followed) {
        EXPECT_EQ(lines.last(), QStringLiteral("—— 导出完成：成功 1 个，重复追加 0 个，失败 0 个，附件 1 个 ——"));
        EXPECT_EQ(readAll(copy), HostileSymlinkLayout::realBytes);
    } else {
        EXPECT_TRUE(lines.contains(QStringLiteral("附件缺失：「笔记」引用的「") + link() + QStringLiteral("」不存在，已跳过")))
            << lines.join(u'\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(copy));
    }
    EXPECT_EQ(leakedCopies(target), QStringList());
}

TEST_P(SymlinkConfinementTest, SingleNoteExportAndReadBack)
{
    Note note = makeNote(QStringLiteral("单篇"), QStringLiteral("![p](") + link() + u')');
    note.id = addNote(note.title, note.content);
    const NoteExportResult exported = wait(MarkdownExporter(services()).exportNote(note));
    EXPECT_EQ(exported.copied, GetParam().followed ? 1 : 0);
    EXPECT_EQ(exported.missing, GetParam().followed ? QStringList() : QStringList{link()});
    const QString exportFolder = QFileInfo(exported.filePath).path();
    EXPECT_EQ(leakedCopies(exportFolder), QStringList());

    const ReimportResult back = wait(ExportedNoteReimporter(services()).readExportedCopy(note));
    EXPECT_EQ(back.copied, GetParam().followed ? 1 : 0);
    EXPECT_EQ(leakedCopies(storage->attachmentDirectory()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Links, SymlinkConfinementTest, ::testing::ValuesIn(kHostileSymlinkCases), hostileSymlinkName);

// A linked folder that an earlier run (or anyone) left in the export folder does not carry the
// copy of a linked file out of it; the note is written, the copy counts as failed.
TEST_F(ExchangeFixture, ExportNeverWritesThroughALinkedFolderInTheExportFolder)
{
    const QString image = storage->storeAttachmentBytes("image", QStringLiteral("png"), QDateTime::fromMSecsSinceEpoch(1700000000000));
    const QString target = path(QStringLiteral("out"));
    const QString outside = path(QStringLiteral("outside"));
    QDir().mkpath(target + QStringLiteral("/工作笔记"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/工作笔记/attachment")));
    wait(database->createNote(makeNote(QStringLiteral("图"), QStringLiteral("![i](") + image + u')')));

    QStringList lines;
    QObject section;
    ExchangeRunPanel panel;
    panel.owner = &section;
    panel.appendLog = [&](const QString &line) { lines.append(line); };
    MarkdownExporter exporter(services());
    wait(runNotebookExport(exporter, panel, notebookId, target));
    EXPECT_EQ(lines.last(), QStringLiteral("—— 导出完成：成功 0 个，重复追加 0 个，失败 1 个，附件 0 个 ——"))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(filesUnder(outside), QStringList());
}

// The same rule for the storage service's own writes: a day folder that is a link out of the
// attachment folder takes no new attachment, and a link in place of the file is refused too.
TEST_F(ExchangeFixture, StoringNeverWritesThroughALink)
{
    const QString outside = path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    const QDateTime march5(QDate(2024, 3, 5), QTime(12, 0));
    ASSERT_TRUE(QFile::link(outside, storage->attachmentDirectory() + QStringLiteral("/3_5")));
    EXPECT_THROW(storage->storeAttachmentBytes("bytes", QStringLiteral("png"), march5), StorageException);
    EXPECT_EQ(filesUnder(outside), QStringList());

    // A new file in a real folder is written as before.
    const QDateTime march6(QDate(2024, 3, 6), QTime(12, 0));
    const QString link = storage->storeAttachmentBytes("bytes", QStringLiteral("png"), march6);
    EXPECT_EQ(readAll(*storage->attachmentFileForLink(link)), "bytes");
    EXPECT_TRUE(staysInsideRealFolder(storage->attachmentDirectory() + QStringLiteral("/3_6/new/file.png"),
                                      storage->attachmentDirectory()));
    EXPECT_FALSE(staysInsideRealFolder(storage->attachmentDirectory(), storage->attachmentDirectory()));
}

} // namespace
