/*
 * Checks how storage paths are worked out for each platform, how links in notes map to attachment
 * files, how attachments and images are written, and how start-up reacts to a usable or unusable
 * root. Path rules are tested as pure string functions under a chosen platform; the rest runs a
 * StorageService over a config in a temporary directory and looks at the files it leaves. Test
 * hooks replace the rename step or watch directory syncs, and have to be reset before the test
 * ends because they outlast the service.
 */
#include "support/StorageFixture.h"
#include "support/TestMount.h"
#include "support/TestNames.h"

#include "core/AtomicFile.h"
#include "core/ServiceRegistry.h"
#include "store/AppException.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// ---- Path rules per platform ----

struct ResolveCase
{
    // Selects the path rules, so Windows rows do not need a Windows host.
    Os os;
    const char *path;
    // The folder that a relative path is joined to; an absolute path ignores it.
    const char *directory;
    const char *expected;
};

class ResolvePathTest : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P(ResolvePathTest, JoinsAndNormalises)
{
    const ResolveCase &c = GetParam();
    ScopedCurrentOs os(c.os);
    // Compared as std::string, which compares text with the const char pointer and prints readably
    // on failure.
    EXPECT_EQ(resolvePathAgainst(QString::fromUtf8(c.path), QString::fromUtf8(c.directory)).toStdString(), c.expected)
        << c.path << " against " << c.directory;
}

// Joining comes first, then "." and ".." are resolved: "../other/./x" against /home/u/zelvo_notes
// gives /home/u/other/x. Going above the root stops there, so "/../../x" is /x and
// "//nas/share/../.." ends at the share with its trailing backslash. On Windows "C:foo" is taken
// from the root of C: even when the directory is on D:, and "\rooted\x" stays without a drive. A
// drive letter on macOS is an ordinary folder name.
INSTANTIATE_TEST_SUITE_P(
    Platforms, ResolvePathTest,
    ::testing::Values(
        ResolveCase{Os::Linux, "", "/home/u/zelvo_notes", "/home/u/zelvo_notes"},
        ResolveCase{Os::Linux, "notes", "/home/u/zelvo_notes/", "/home/u/zelvo_notes/notes"},
        ResolveCase{Os::Linux, "../other/./x", "/home/u/zelvo_notes", "/home/u/other/x"},
        ResolveCase{Os::Linux, "/data//notes/", "/home/u", "/data/notes"},
        ResolveCase{Os::Linux, "/../../x", "/home/u", "/x"},
        // A backslash is part of a name on POSIX systems.
        ResolveCase{Os::Linux, "a\\b", "/r", "/r/a\\b"},
        ResolveCase{Os::macOS, "D:/x", "/Users/u", "/Users/u/D:/x"},
        ResolveCase{Os::Windows, "", "C:/Program Files/Zelvo", "C:\\Program Files\\Zelvo"},
        ResolveCase{Os::Windows, "notes", "C:\\Program Files\\Zelvo\\", "C:\\Program Files\\Zelvo\\notes"},
        ResolveCase{Os::Windows, "..\\data", "C:\\app\\bin", "C:\\app\\data"},
        ResolveCase{Os::Windows, "sub/dir\\x", "C:/app/", "C:\\app\\sub\\dir\\x"},
        ResolveCase{Os::Windows, "..\\..\\..\\..", "C:\\a", "C:\\"},
        ResolveCase{Os::Windows, "D:/Notes/", "C:\\app", "D:\\Notes"},
        ResolveCase{Os::Windows, "d:\\x\\..\\y", "C:\\app", "d:\\y"},
        ResolveCase{Os::Windows, "C:foo", "D:\\app", "C:\\foo"},
        ResolveCase{Os::Windows, "\\rooted\\x", "C:\\app", "\\rooted\\x"},
        ResolveCase{Os::Windows, "\\\\nas\\share\\notes", "C:\\app", "\\\\nas\\share\\notes"},
        ResolveCase{Os::Windows, "//nas/share/../..", "C:\\app", "\\\\nas\\share\\"},
        ResolveCase{Os::Windows, "notes", "\\\\nas\\share", "\\\\nas\\share\\notes"}),
    [](const ::testing::TestParamInfo<ResolveCase> &info) {
        // Test names must be unique and may not contain slashes or colons. Several rows share the
        // path "notes", so the row index is passed along with it.
        return std::string(osName(info.param.os)) + "_" + indexedTestName(info.index, info.param.path);
    });

TEST(StoragePaths, StorageRootFromBasePath)
{
    {
        ScopedCurrentOs os(Os::Windows);
        // An empty base path means the default directory itself, here only normalised. A relative
        // one is joined to it and an absolute one replaces it.
        EXPECT_EQ(resolveStorageRoot("C:/Zelvo/", ""), "C:\\Zelvo");
        EXPECT_EQ(resolveStorageRoot("C:\\Zelvo", "data\\notes"), "C:\\Zelvo\\data\\notes");
        EXPECT_EQ(resolveStorageRoot("C:\\Zelvo", "E:\\Notes"), "E:\\Notes");
    }
    // Holds for the rest of the test; the Windows setting ended with its block.
    ScopedCurrentOs os(Os::Linux);
    EXPECT_EQ(resolveStorageRoot("/home/u/zelvo_notes", ""), "/home/u/zelvo_notes");
    EXPECT_EQ(resolveStorageRoot("/home/u/zelvo_notes", "../shared"), "/home/u/shared");
}

TEST(StoragePaths, DefaultBaseDirectoryPerPlatform)
{
    // One object supplies all the directories, so a row passes only if its platform picks the
    // right one: the executable's folder on Windows, external storage on Android, and a
    // zelvo_notes folder under the documents on the others.
    FakePlatformDirs dirs;
    dirs.executable = "C:/Program Files/Zelvo Notes";
    dirs.documents = "/home/u/Documents";
    dirs.external = "/storage/emulated/0/Android/data/com.zelvonotes/files";

    const struct
    {
        Os os;
        QString expected;
    } cases[] = {
        {Os::Windows, "C:\\Program Files\\Zelvo Notes"},
        {Os::Android, "/storage/emulated/0/Android/data/com.zelvonotes/files"},
        {Os::Linux, "/home/u/Documents/zelvo_notes"},
        {Os::macOS, "/home/u/Documents/zelvo_notes"},
        {Os::iOS, "/home/u/Documents/zelvo_notes"},
    };
    for (const auto &c : cases) {
        ScopedCurrentOs os(c.os);
        EXPECT_EQ(defaultBaseDirectory(dirs), c.expected) << osName(c.os);
    }

    ScopedCurrentOs os(Os::Android);
    // An empty value stands for a device that reports no external storage.
    dirs.external.clear();
    CapturedLog log;
    // The fallback is the documents directory itself, without the zelvo_notes folder that desktop
    // platforms add.
    EXPECT_EQ(defaultBaseDirectory(dirs), "/home/u/Documents");
    EXPECT_TRUE(log.contains("getExternalStorageDirectory() returned null, falling back to /home/u/Documents"));
}

// ---- Locations from cfg.json ----

class StorageLocations : public StorageFixture
{
};

TEST_F(StorageLocations, ResolvedFromTheStorageSection)
{
    ScopedCurrentOs os(Os::Linux);
    // An absolute base_path outside the config directory, to show that it is not joined to it.
    const QString absolute = path("elsewhere");
    const struct
    {
        // The "storage" section as written to cfg.json; keys left out take their defaults.
        ConfigService::Json storage;
        QString root, data, attachment;
    } cases[] = {
        {ConfigService::Json::object(), cfgDir(), cfgDir() + "/database", cfgDir() + "/attachment"},
        {{{"base_path", "roots/../mine"}, {"data_dir", "db"}, {"attachment_dir", "files"}},
         cfgDir() + "/mine", cfgDir() + "/mine/db", cfgDir() + "/mine/files"},
        {{{"base_path", absolute.toStdString() + "/"}, {"data_dir", ""}}, absolute, absolute, absolute + "/attachment"},
        // A value of the wrong type reads as its default.
        {{{"base_path", 5}, {"data_dir", false}}, cfgDir(), cfgDir() + "/database", cfgDir() + "/attachment"},
    };
    for (const auto &c : cases) {
        // The config is loaded anew for each row, so the checks and the service made below work on
        // that row's values alone. "roots/../mine" ends up as mine below the config directory, and
        // an empty data_dir makes the data directory the root itself.
        loadConfig(c.storage);
        EXPECT_EQ(resolveBaseDir(*config), c.root) << c.storage.dump();
        EXPECT_EQ(resolveDatabaseDir(*config), c.data) << c.storage.dump();
        EXPECT_EQ(resolveAttachmentDir(*config), c.attachment) << c.storage.dump();
        EXPECT_EQ(makeService()->dataDirectory(), c.data);
    }
}

TEST_F(StorageLocations, ImageFolderFollowsTheCurrentBase)
{
    ScopedCurrentOs os(Os::Linux);
    loadConfig({{"base_path", "root"}});
    auto storage = makeService();
    // Asked before prepareBase(), so the folder comes from the configured path. After the call it
    // must be the same, now that the current base is set.
    EXPECT_EQ(storage->imageDirPath(), cfgDir() + "/root/image");
    storage->prepareBase();
    EXPECT_EQ(storage->currentBaseValue(), cfgDir() + "/root");
    EXPECT_EQ(storage->imageDirPath(), cfgDir() + "/root/image");
}

// The day directory is the local date: set TZ for the process and restore it.
class ScopedTimeZone
{
public:
    // Whether TZ was set is kept apart from its value, because qgetenv() alone cannot tell an
    // empty variable from a missing one.
    explicit ScopedTimeZone(const char *tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // Makes the C library read TZ again; without it local times could still follow the
        // previous zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was not set before is removed and not set to empty, since an empty TZ
        // has its own meaning.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

TEST_F(StorageLocations, AttachmentDayDirectoryUsesLocalMidnight)
{
    ScopedCurrentOs os(Os::Linux);
    loadConfig({{"attachment_dir", "files"}});
    auto storage = makeService();
    // The trailing Z makes these UTC times, so the function under test has to convert them to
    // local time itself.
    const auto utc = [](const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); };

    // The pairs sit one second either side of local midnight. 15:59:59Z is 23:59:59 in Shanghai
    // (UTC+8), still 4 March, so "3_4"; one second later it is 5 March, so "3_5". New York in
    // January is UTC-5, so 04:59:59Z on 1 January still belongs to "12_31". Month and day have no
    // leading zeros and the year is not part of the name.
    const struct
    {
        const char *tz;
        const char *utcTime;
        const char *day;
    } cases[] = {
        {"Asia/Shanghai", "2024-03-04T15:59:59Z", "3_4"},
        {"Asia/Shanghai", "2024-03-04T16:00:00Z", "3_5"},
        {"America/New_York", "2024-01-01T04:59:59Z", "12_31"},
        {"America/New_York", "2024-01-01T05:00:00Z", "1_1"},
        {"UTC", "2024-12-31T23:59:59Z", "12_31"},
    };
    for (const auto &c : cases) {
        // Ends with the row, so the next zone starts from the restored environment.
        ScopedTimeZone zone(c.tz);
        const QDateTime when = utc(c.utcTime);
        ASSERT_TRUE(when.isValid());
        EXPECT_EQ(attachmentDayDirectory(when).toStdString(), c.day) << c.tz << " " << c.utcTime;
        EXPECT_EQ(storage->attachmentDirFor(when), cfgDir() + "/files/" + c.day);
    }
}

// ---- Link paths to files ----

struct LinkCase
{
    Os os;
    // The link as it stands in a note, relative and starting with "attachment".
    const char *link;
    const char *expected;  // nullptr: refused
};

class LinkMappingTest : public StorageFixture, public ::testing::WithParamInterface<LinkCase>
{
};

// The link prefix is the fixed word "attachment", while the folder on disk comes from the config.
// On Linux the rows therefore run with attachment_dir set to "files": "attachment/x.txt" must map
// to files/x.txt, and "files/x.png" must be refused.
TEST_P(LinkMappingTest, MapsOnlyPlainPathsBelowTheAttachmentDirectory)
{
    const LinkCase &c = GetParam();
    ScopedCurrentOs os(c.os);
    std::unique_ptr<ConfigService> windowsConfig;
    std::optional<QString> file;
    QString expected;
    if (c.os == Os::Windows) {
        // Never loaded: the defaults apply and nothing touches the disk.
        windowsConfig = std::make_unique<ConfigService>("C:\\Zelvo");
        StorageService storage(*windowsConfig, ports());
        file = storage.attachmentFileForLink(QString::fromUtf8(c.link));
        // Windows rows give the full expected path; the others give only the part below the
        // attachment folder.
        expected = QString::fromUtf8(c.expected ? c.expected : "");
    } else {
        loadConfig({{"attachment_dir", "files"}});
        file = makeService()->attachmentFileForLink(QString::fromUtf8(c.link));
        if (c.expected)
            expected = cfgDir() + "/files/" + QString::fromUtf8(c.expected);
    }
    if (!c.expected) {
        EXPECT_FALSE(file.has_value()) << c.link << " gave " << file.value_or("").toStdString();
    } else {
        // A fatal check, because the next line dereferences the optional.
        ASSERT_TRUE(file.has_value()) << c.link;
        EXPECT_EQ(*file, expected);
    }
}

// Either slash separates the parts, on Linux too. Refused are "." and "..", even where the result
// would stay inside the folder, empty parts, a colon and control characters. The prefix has to
// match in case and stand first. The Windows rows add names that system treats specially: devices
// such as CON or nul.txt, a trailing dot or space, which it would strip, and characters like "?".
INSTANTIATE_TEST_SUITE_P(
    Links, LinkMappingTest,
    ::testing::Values(
        LinkCase{Os::Linux, "attachment/3_5/0123456789abcdef.png", "3_5/0123456789abcdef.png"},
        LinkCase{Os::Linux, "attachment\\12_31\\a.bin", "12_31/a.bin"},
        LinkCase{Os::Linux, "attachment/x.txt", "x.txt"},
        LinkCase{Os::Linux, "attachment/3_5/中文 名.pdf", "3_5/中文 名.pdf"},
        LinkCase{Os::Linux, "attachment/../cfg.json", nullptr},
        LinkCase{Os::Linux, "attachment/3_5/../../cfg.json", nullptr},
        LinkCase{Os::Linux, "attachment/3_5/..", nullptr},
        LinkCase{Os::Linux, "attachment/./x.png", nullptr},
        LinkCase{Os::Linux, "attachment//x.png", nullptr},
        LinkCase{Os::Linux, "attachment/3_5/", nullptr},
        LinkCase{Os::Linux, "attachment/", nullptr},
        LinkCase{Os::Linux, "attachment", nullptr},
        LinkCase{Os::Linux, "", nullptr},
        LinkCase{Os::Linux, "/etc/passwd", nullptr},
        LinkCase{Os::Linux, "/attachment/x.png", nullptr},
        LinkCase{Os::Linux, "../attachment/x.png", nullptr},
        LinkCase{Os::Linux, "files/x.png", nullptr},
        LinkCase{Os::Linux, "Attachment/x.png", nullptr},
        LinkCase{Os::Linux, "attachment/C:/x.png", nullptr},
        LinkCase{Os::Linux, "attachment/x.png:stream", nullptr},
        LinkCase{Os::Linux, "attachment/a\nb.png", nullptr},
        LinkCase{Os::Linux, "attachment/a\x7f.png", nullptr},
        LinkCase{Os::Linux, "attachment\\..\\..\\x", nullptr},
        LinkCase{Os::Windows, "attachment/3_5/a.png", "C:\\Zelvo\\attachment\\3_5\\a.png"},
        LinkCase{Os::Windows, "attachment\\3_5\\a.png", "C:\\Zelvo\\attachment\\3_5\\a.png"},
        LinkCase{Os::Windows, "attachment/3_5/CON", nullptr},
        LinkCase{Os::Windows, "attachment/3_5/nul.txt", nullptr},
        LinkCase{Os::Windows, "attachment/3_5/a.png.", nullptr},
        LinkCase{Os::Windows, "attachment/3_5/a.png ", nullptr},
        LinkCase{Os::Windows, "attachment/3_5/a?.png", nullptr},
        LinkCase{Os::Windows, "attachment/D:\\x", nullptr},
        LinkCase{Os::Windows, "attachment\\\\nas\\x", nullptr}),
    [](const ::testing::TestParamInfo<LinkCase> &info) {
        return std::string(osName(info.param.os)) + "_" + indexedTestName(info.index, info.param.link);
    });

TEST_F(StorageFixture, NulInsideALinkIsRefused)
{
    ScopedCurrentOs os(Os::Linux);
    loadConfig();
    // Built from pieces because a C string, as used in the table above, would end at the NUL and
    // hide the rest of the link.
    const QString link = QStringLiteral("attachment/a") + QChar(u'\0') + QStringLiteral("b.png");
    EXPECT_FALSE(makeService()->attachmentFileForLink(link).has_value());
}

// ---- Attachment store ----

TEST(AttachmentNames, FileNameFromContentAndExtension)
{
    const QByteArray hello = "hello";
    // The first 16 hex digits of the MD5 of the content, so equal bytes always give an equal name.
    EXPECT_EQ(md5Prefix16(hello), "5d41402abc4b2a76");
    // The leading dot is optional and the extension is lower-cased, so ".JPG" gives "jpg"; inner
    // dots stay, as in "tar.gz". An empty extension, a lone dot, or one with a slash, backslash,
    // colon or space becomes "bin" and cannot alter the path.
    const struct
    {
        const char *extension;
        const char *name;
    } cases[] = {
        {"png", "5d41402abc4b2a76.png"},   {".JPG", "5d41402abc4b2a76.jpg"},
        {"", "5d41402abc4b2a76.bin"},      {".", "5d41402abc4b2a76.bin"},
        {".tar.gz", "5d41402abc4b2a76.tar.gz"}, {"../../x", "5d41402abc4b2a76.bin"},
        {"a/b", "5d41402abc4b2a76.bin"},   {"a\\b", "5d41402abc4b2a76.bin"},
        {"x:y", "5d41402abc4b2a76.bin"},   {"png ", "5d41402abc4b2a76.bin"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(attachmentFileName(hello, QString::fromUtf8(c.extension)).toStdString(), c.name) << c.extension;
}

class AttachmentStore : public StorageFixture
{
protected:
    // prepareBase() comes after the config is loaded, because it creates the folders named there.
    void SetUp() override
    {
        StorageFixture::SetUp();
        loadConfig({{"attachment_dir", "files"}});
        storage = makeService();
        storage->prepareBase();
    }

    // Set as a member so that it already applies in SetUp, when the folders are created.
    ScopedCurrentOs os{Os::Linux};
    std::unique_ptr<StorageService> storage;
    // Local noon is far from midnight, so the day folder is 3_5 in whatever zone the test runs.
    const QDateTime march5 = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
};

TEST_F(AttachmentStore, StoresUnderTheConfiguredFolderAndLinksUnderAttachment)
{
    const QByteArray bytes = "\x89PNG fake image";
    const QString link = storage->storeAttachmentBytes(bytes, ".PNG", march5);
    // Worked out here with Qt's hash instead of md5Prefix16(), so an error in that helper cannot
    // hide itself.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(16));
    EXPECT_EQ(link, "attachment/3_5/" + name + ".png");
    const QString file = cfgDir() + "/files/3_5/" + name + ".png";
    EXPECT_EQ(storage->attachmentFileForLink(link), file);
    EXPECT_EQ(readAll(file), bytes);
    // "attachment" is only a word in the link; with attachment_dir set to "files" no folder of
    // that name may appear.
    EXPECT_FALSE(QFileInfo::exists(cfgDir() + "/attachment"));

    // The same bytes on the same day land in the same file, written again whole.
    EXPECT_EQ(storage->storeAttachmentBytes(bytes, "png", march5), link);
    EXPECT_EQ(readAll(file), bytes);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would fail the
    // check.
    EXPECT_EQ(QDir(cfgDir() + "/files/3_5").entryList(QDir::Files | QDir::Hidden), QStringList{name + ".png"});
}

// A new day folder is synced into the attachment folder after the file in it is on the disk side:
// a power cut cannot leave the file synced but its folder's entry lost. An existing folder is
// not synced again.
TEST_F(AttachmentStore, NewDayFolderIsSyncedIntoItsParent)
{
    // Creates the attachment folder and the day folder 3_5 before the observer is set, so their
    // syncs are not counted.
    storage->storeAttachmentBytes("first", "png", march5);
    QStringList syncs;
    // The observer holds a reference to the local list, so it has to be removed before the test
    // returns.
    setSyncObserverForTesting([&](SyncKind kind, const QString &path) {
        if (kind == SyncKind::directory)
            syncs.append(path);
    });
    const QDateTime march6 = march5.addDays(1);
    // This call creates 3_6 and should sync its parent once; the next one finds the folder and
    // should not. The directory syncs for the two paths are then files, files/3_6 and files/3_6.
    storage->storeAttachmentBytes("second", "png", march6);
    storage->storeAttachmentBytes("third", "png", march6);
    setSyncObserverForTesting({});
    const QString folders = cfgDir() + "/files";
    EXPECT_EQ(syncs.count(folders), 1) << syncs.join(u'\n').toStdString();
    EXPECT_EQ(syncs.count(folders + "/3_6"), 2) << "each file's rename";
    EXPECT_EQ(syncs.indexOf(folders), 0) << "the folder's entry before the file in it";
}

TEST_F(AttachmentStore, CopiesFilesUnderTheirOwnExtension)
{
    // Only the last suffix is taken, so archive.tar.gz gives "gz". A name without one gives "bin".
    const struct
    {
        const char *fileName;
        const char *extension;
    } cases[] = {{"photo.JPG", "jpg"}, {"README", "bin"}, {"archive.tar.gz", "gz"}};
    for (const auto &c : cases) {
        const QString source = path(QString::fromUtf8(c.fileName));
        const QByteArray bytes = QByteArray("content of ") + c.fileName;
        touch(source, bytes);
        const QString link = storage->copyFileToAttachments(source, march5);
        EXPECT_TRUE(link.endsWith(QString::fromUtf8(".") + c.extension)) << link.toStdString();
        // Maps the link back to a path, so the copy is checked through the same route by which a
        // note would find it.
        EXPECT_EQ(readAll(*storage->attachmentFileForLink(link)), bytes);
    }
    EXPECT_THROW(storage->copyFileToAttachments(path("missing.png"), march5), StorageException);
}

TEST_F(AttachmentStore, ImageFolderCopies)
{
    // Caught by hand because the message is checked as well as the type.
    try {
        storage->copyImageToImageFolder(path("gone.png"));
        FAIL() << "a missing image was copied";
    } catch (const StorageException &e) {
        EXPECT_EQ(e.message(), "图片文件不存在");
    }
    QDir().mkpath(path("a"));
    touch(path("a/pic.png"), "first");
    // Image copies keep their file name instead of getting one from the content, so two sources
    // called pic.png share one target.
    const QString copy = storage->copyImageToImageFolder(path("a/pic.png"));
    EXPECT_EQ(copy, cfgDir() + "/image/pic.png");
    EXPECT_EQ(readAll(copy), "first");
    // Same base name from elsewhere replaces the copy.
    QDir().mkpath(path("b"));
    touch(path("b/pic.png"), "second");
    EXPECT_EQ(storage->copyImageToImageFolder(path("b/pic.png")), copy);
    EXPECT_EQ(readAll(copy), "second");
}

// Attachments and image copies go through the same atomic writer as cfg.json and the exports: a
// write that cannot finish leaves the earlier file whole and no temporary file behind, and the new
// file is readable as any file the user keeps.
TEST_F(AttachmentStore, AFailedWriteKeepsTheEarlierFileAndLeavesNothingBehind)
{
    QDir().mkpath(path("a"));
    touch(path("a/pic.png"), "first");
    const QString copy = storage->copyImageToImageFolder(path("a/pic.png"));
    const QString link = storage->storeAttachmentBytes("image bytes", "png", march5);
    // Resolved before renames are blocked, so the later checks look at the file as first written.
    const QString file = *storage->attachmentFileForLink(link);
    {
        // A file created in the ordinary way gives the permissions to compare with, whatever umask
        // the test runs under.
        QFile plain(cfgDir() + "/image/plain");
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        EXPECT_EQ(QFileInfo(copy).permissions(), plain.permissions());
        EXPECT_EQ(QFileInfo(file).permissions(), plain.permissions());
        // Removed so that the directory listing at the end finds only the image.
        plain.remove();
    }

    {
        // The constructor blocks renames and the destructor restores them, so later tests are not
        // affected even if this block is left by an exception.
        struct RefusedRenames
        {
            RefusedRenames()
            {
                // Stands in for the last step of an atomic write: the new content is already in a
                // temporary file, but cannot take the place of the target.
                setRenameFunctionForTesting([](const QString &, const QString &, QString *error) {
                    *error = QStringLiteral("rename refused");
                    return false;
                });
            }
            ~RefusedRenames() { setRenameFunctionForTesting({}); }
        } refused;
        touch(path("a/pic.png"), "second");
        EXPECT_THROW(storage->copyImageToImageFolder(path("a/pic.png")), StorageException);
        // The same bytes on the same day aim at the existing file, so the failure concerns
        // replacing it and not creating it.
        EXPECT_THROW(storage->storeAttachmentBytes("image bytes", "png", march5), StorageException);
    }
    EXPECT_EQ(readAll(copy), "first");
    EXPECT_EQ(readAll(file), "image bytes");
    EXPECT_EQ(QDir(cfgDir() + "/image").entryList(QDir::Files | QDir::Hidden), QStringList{"pic.png"});
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(file).fileName()});
}

// ---- Write test and start-up ----

class WriteTest : public StorageFixture
{
protected:
    // Leaves out prepareBase(), so no data directory exists yet and the tests can see the write
    // test create it.
    void SetUp() override
    {
        StorageFixture::SetUp();
        loadConfig();
        storage = makeService();
    }

    ScopedCurrentOs os{Os::Linux};
    std::unique_ptr<StorageService> storage;
};

TEST_F(WriteTest, ResultsAndLogLines)
{
    // A fresh directory is created, passes, and keeps no probe file.
    const QString fresh = path("new/deep/dir");
    // The check has a side effect: missing parent folders are created, and a probe file is written
    // and removed again.
    EXPECT_TRUE(storage->isDirectoryWritable(fresh));
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_FALSE(QFileInfo::exists(fresh + "/.write_test"));

    // A regular file where the directory should be.
    touch(path("blocker"));
    {
        CapturedLog log;
        // The directory would lie below a regular file, so it cannot be created.
        EXPECT_FALSE(storage->isDirectoryWritable(path("blocker/dir")));
        // Only the start of the line is compared; the reason in brackets is left open.
        EXPECT_TRUE(log.anyStartsWith("Directory not writable: " + path("blocker/dir") + " ("));
    }
    // The probe name taken by a directory.
    QDir().mkpath(path("taken/.write_test"));
    {
        CapturedLog log;
        // The directory exists, but the probe file cannot be opened because a directory has its
        // name.
        EXPECT_FALSE(storage->isDirectoryWritable(path("taken")));
        EXPECT_TRUE(log.anyStartsWith("Directory not writable: " + path("taken") + " ("));
    }
    // What was there under the probe name must survive the failed test.
    EXPECT_TRUE(QFileInfo(path("taken/.write_test")).isDir());
}

TEST_F(WriteTest, DataLocationChecksTheConfiguredDataDirectory)
{
    // Goes through the DataLocation interface, which offers the data directory without the rest of
    // the storage service.
    DataLocation &location = *storage;
    EXPECT_EQ(location.dataDirectory(), cfgDir() + "/database");
    EXPECT_TRUE(location.isDataDirectoryWritable());
    EXPECT_TRUE(QFileInfo(cfgDir() + "/database").isDir());

    // A relative data_dir may lead out of the root; this one ends below the regular file
    // "blocker", so the directory cannot be made.
    loadConfig({{"data_dir", "../blocker/db"}});
    touch(path("blocker"));
    // A new service is made for the reloaded config, as the first was built over the one from
    // SetUp.
    StorageService other(*config, ports());
    EXPECT_FALSE(static_cast<DataLocation &>(other).isDataDirectoryWritable());
}

TEST_F(StorageFixture, StartUpPreparesTheConfiguredRoot)
{
    ScopedCurrentOs os(Os::Linux);
    loadConfig({{"base_path", "root"}, {"data_dir", "db"}, {"attachment_dir", "files"}});
    ServiceRegistry registry;
    // The config service has to be registered first, since start-up looks it up in the registry.
    EXPECT_THROW(createStorageService(registry, ports()), ServiceNotRegistered);

    // The registry takes over the config, which leaves the fixture's pointer empty; from here on
    // the test uses the returned reference.
    ConfigService &cfg = registry.put(std::move(config));
    CapturedLog log;
    auto storage = createStorageService(registry, ports());
    const QString root = cfgDir() + "/root";
    EXPECT_EQ(storage->currentBaseValue(), root);
    EXPECT_TRUE(QFileInfo(root + "/db").isDir());
    EXPECT_TRUE(QFileInfo(root + "/files").isDir());
    // No media marker outside Android, and no probe file left from the write test.
    EXPECT_FALSE(QFileInfo::exists(root + "/.nomedia"));
    EXPECT_FALSE(QFileInfo::exists(root + "/db/.write_test"));
    EXPECT_TRUE(log.contains("Storage base: " + root));
    EXPECT_TRUE(log.contains("Config file: " + cfg.filePath()));
}

TEST_F(StorageFixture, StartUpOnAnUnusableRootFailsWithTheUserMessage)
{
    ScopedCurrentOs os(Os::Linux);
    // A regular file in the place of the root's parent makes the whole root impossible to create.
    touch(path("file"));
    const QString base = path("file/root");
    loadConfig({{"base_path", base.toStdString()}});
    ServiceRegistry registry;
    registry.put(std::move(config));
    CapturedLog log;
    try {
        createStorageService(registry, ports());
        FAIL() << "start-up succeeded on an unusable root";
    } catch (const StorageException &e) {
        // The user message names the root, while the log line checked below names the data
        // directory that failed.
        EXPECT_EQ(e.message(), "无法在 " + base + " 下创建 database/attachment 目录");
        // what() carries the same text as UTF-8, so handlers that know only std::exception still
        // show it whole.
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
    }
    EXPECT_TRUE(log.anyStartsWith("Storage path not ready: " + base + "/database ("));
}

// Folders that exist but take no file: the message says the storage directory is not writable
// and names it.
TEST_F(StorageFixture, StartUpOnAReadOnlyRootSaysItIsNotWritable)
{
    ScopedCurrentOs os(Os::Linux);
    // Two ways to get a root that exists but takes no file: a read-only mount, which may not be
    // available, and a blocked probe name, which needs no special rights.
    for (const bool mounted : {true, false}) {
        SCOPED_TRACE(mounted ? "read-only mount" : "write test blocked");
        const QString base = path(mounted ? "mounted" : "blocked");
        // Both folders are made beforehand, so start-up gets past creating them and fails at the
        // write test, which has its own message.
        QDir().mkpath(base + "/attachment");
        QDir().mkpath(base + "/database");
        // Declared inside the loop, so the mount object is gone before the next round starts.
        std::unique_ptr<TestMount> readOnly;
        if (mounted) {
            readOnly = TestMount::readOnlyDirectory(base);
            // Without the right to mount, this round is skipped with a note and the second one
            // still runs.
            if (!readOnly) {
                std::printf("read-only mount not available: %s\n", qPrintable(TestMount::why()));
                continue;
            }
        } else {
            // A folder in the place of the write test's file, for a process that may not mount
            // (permissions alone do not stop root).
            QDir().mkpath(base + "/database/.write_test/x");
        }
        loadConfig({{"base_path", base.toStdString()}});
        ServiceRegistry registry;
        registry.put(std::move(config));
        try {
            createStorageService(registry, ports());
            // Records the failure without returning, where FAIL() would end the test and drop the
            // remaining round.
            ADD_FAILURE() << "start-up succeeded on a read-only root";
        } catch (const StorageException &e) {
            EXPECT_EQ(e.message(), "存储目录 " + base + " 不可写入（无法在 " + base
                                       + "/database 中写入文件），请检查目录权限或重新选择存储目录");
        }
    }
}

TEST_F(StorageFixture, EnsureDirectoriesReportsFailure)
{
    ScopedCurrentOs os(Os::Linux);
    touch(path("file"));
    loadConfig({{"base_path", path("file/root").toStdString()}});
    // Building the service does not touch the folders, so the bad root shows up only in the calls
    // below.
    auto storage = makeService();
    EXPECT_THROW(storage->ensureDirectories(), StorageException);
    // Storing an attachment fails with the same exception type instead of returning a link to a
    // file that was not written.
    EXPECT_THROW(storage->storeAttachmentBytes("x", "png", QDateTime::currentDateTime()), StorageException);
}

TEST_F(StorageFixture, AndroidWritesMediaMarkers)
{
    ScopedCurrentOs os(Os::Android);
    // Already granted, so start-up has nothing to ask for, as the last check confirms.
    permissions->statuses[StoragePermission::Storage] = PermissionStatus::Granted;
    loadConfig({{"attachment_dir", "files"}});
    ServiceRegistry registry;
    registry.put(std::move(config));
    auto storage = createStorageService(registry, ports());
    EXPECT_TRUE(QFileInfo(cfgDir() + "/.nomedia").isFile());
    // The marker goes into the configured attachment folder and the root, but not into the data
    // directory.
    EXPECT_TRUE(QFileInfo(cfgDir() + "/files/.nomedia").isFile());
    EXPECT_FALSE(QFileInfo::exists(cfgDir() + "/database/.nomedia"));
    EXPECT_TRUE(permissions->requested.isEmpty());
}

} // namespace
