/*
 * Checks that an atomic write replaces a file whole, leaves no temporary file behind and keeps the
 * old content when the rename fails. The replacing and failing cases run once for each of two sync
 * modes, and the rename failure is injected through a test hook. Syncing a missing folder is
 * checked separately, since the expected result depends on the platform.
 */
#include "core/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened looks like an empty one, so callers compare with non-empty content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct SyncCase {
    const char *name;
    FileSync sync;
};

class AtomicFileSyncTest : public ::testing::TestWithParam<SyncCase>
{
};

TEST_P(AtomicFileSyncTest, ReplacesWholeAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    QString error;
    ASSERT_TRUE(writeFileAtomically(path, dir.filePath(QStringLiteral(".t1")), "old", &error, GetParam().sync)) << error.toStdString();
    ASSERT_TRUE(writeFileAtomically(path, dir.filePath(QStringLiteral(".t2")), "new text", &error, GetParam().sync));
    EXPECT_EQ(readAll(path), QByteArray("new text"));
    // Hidden files are listed too; without that flag a leftover .t1 or .t2 would go unnoticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("note.md")});
    ASSERT_TRUE(syncFileSystemOf(dir.path(), &error)) << error.toStdString();
}

TEST_P(AtomicFileSyncTest, FailedRenameKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    QString error;
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("old"), FileAccess::defaults, &error));
    setRenameFunctionForTesting([](const QString &, const QString &, QString *why) {
        *why = QStringLiteral("refused");
        return false;
    });
    AtomicFileWriter writer(path, QString(), FileAccess::defaults, GetParam().sync);
    // The chain stops at the first step that fails, so error holds the reason of that step.
    const bool written = writer.open(&error) && writer.write("new", &error) && writer.commit(&error);
    // Reset before the expectations, so that later tests rename normally whatever happens here.
    setRenameFunctionForTesting({});
    EXPECT_FALSE(written);
    EXPECT_EQ(error, QStringLiteral("refused"));
    EXPECT_EQ(readAll(path), QByteArray("old"));
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicFileSyncTest,
                         ::testing::Values(SyncCase{"beforeRename", FileSync::beforeRename},
                                           SyncCase{"deferred", FileSync::deferred}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AtomicFileTest, SyncOfAMissingFolderFailsWithItsReason)
{
    QTemporaryDir dir;
    QString error;
    const QString missing = dir.filePath(QStringLiteral("gone"));
#ifdef Q_OS_LINUX
    // On Linux the folder itself has to exist and the message names it; on other platforms the
    // call reports success even for a missing folder.
    EXPECT_FALSE(syncFileSystemOf(missing, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
#else
    EXPECT_TRUE(syncFileSystemOf(missing, &error));
#endif
}

} // namespace
