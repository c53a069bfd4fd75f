#pragma once

#include "core/Observable.h"
#include "core/Os.h"
#include "core/StoragePermissions.h"
#include "store/DataLocation.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ConfigService;
class DirectoryPicker;
class PlatformDirs;
class PublicStoragePage;
class ServiceRegistry;
class StoragePermissions;

// ---- Paths, joined and normalised with the rules of the current platform ----

// Windows reads "\" and "/" as separators and writes "\"; its roots are "X:\", "\\server\share\"
// and "\" (a drive-relative "X:name" is taken as "X:\name"). Every other platform uses "/" only.
// Normalising drops empty and "." segments and resolves ".." (never above a root).
QString normalizePath(const QString &path);
bool isAbsolutePath(const QString &path);
// An absolute path is only normalised; a relative one is joined onto the directory.
QString resolvePathAgainst(const QString &path, const QString &directory);
// path + the platform's separator + name, normalised.
QString joinPath(const QString &directory, const QString &name);
// The storage root for a base_path value: the config directory when it is empty, else the value
// resolved against the config directory.
QString resolveStorageRoot(const QString &configDirectory, const QString &basePath);

// Windows: the executable's directory. Android: the external storage directory, else the
// documents directory (logged). iOS, Linux, macOS: the documents directory joined with "zelvo_notes".
QString defaultBaseDirectory(const PlatformDirs &dirs);

QString resolveBaseDir(const ConfigService &config);
QString resolveDatabaseDir(const ConfigService &config);
QString resolveAttachmentDir(const ConfigService &config);

// ---- Android path tests ----

// Starts with "/storage/emulated/0/", "/sdcard/" or "/storage/".
bool isAndroidPublicPath(const QString &path);
// Shared storage outside the application's private folders; "\" is read as "/".
bool isPublicStoragePath(const std::optional<QString> &path);

// ---- Attachment file names ----

// The first 16 lower-case hex digits of the MD5 digest.
QString md5Prefix16(const QByteArray &bytes);
// md5Prefix16 + "." + the extension without its first "." and in lower case; "bin" when that is
// empty or holds anything but letters, digits, "_", "-" and inner dots.
QString attachmentFileName(const QByteArray &bytes, const QString &extension);
// Month and day of the local date, without leading zeros: "3_5".
QString attachmentDayDirectory(const QDateTime &date);

// The places where the program keeps its data, their preparation and write tests, the Android
// storage permissions, the choice of another storage root and the move to the Android public
// notes folder. Runs on the UI thread; the DataLocation side may be called from any thread.
class StorageService : public DataLocation
{
public:
    using Toast = std::function<void(const QString &title, const QString &message)>;

    struct Ports
    {
        std::shared_ptr<StoragePermissions> permissions;  // used on Android only
        std::shared_ptr<DirectoryPicker> picker;
        Toast toast;
        QString androidPublicNotesFolder = QStringLiteral("/storage/emulated/0/zelvo_notes");
    };

    // What runs after the storage root moved: reopen the database, then reload the home lists.
    // An empty reopenDatabase means no database service is there.
    struct RebindHooks
    {
        std::function<QFuture<void>()> reopenDatabase;
        std::function<void()> reloadHomeLists;
    };

    StorageService(ConfigService &config, Ports ports);
    ~StorageService() override;
    StorageService(const StorageService &) = delete;
    StorageService &operator=(const StorageService &) = delete;

    ConfigService &config() const { return m_config; }
    // The storage root in use; none until prepareBase succeeded.
    Observable<std::optional<QString>> &currentBase() { return m_currentBase; }
    std::optional<QString> currentBaseValue() const { return m_currentBase.get(); }

    // Android: asks for the storage permissions; then prepareBase.
    void init();
    // Prepares the configured root; throws StorageException
    // "无法在 <base> 下创建 database/attachment 目录" when it cannot.
    void prepareBase();
    bool prepareDirectories();
    // Creates the data and attachment directories and the markers; throws StorageException.
    void ensureDirectories();
    // Android only: an empty ".nomedia" in each directory; failures are logged.
    void createNoMediaFiles(const QString &root, const QString &attachmentDir);
    // Creates the directory, writes "ok" to ".write_test", reads it back and removes it.
    bool isDirectoryWritable(const QString &directory);
    bool isDataDirWritable();
    // Creates "database" and "attachment" under a candidate root and tests "database".
    bool prepareDirectoriesUnder(const QString &candidateRoot);

    // DataLocation
    QString dataDirectory() const override;
    bool isDataDirectoryWritable() override;

    QString attachmentDirectory() const;
    QString attachmentDirFor(const QDateTime &date) const;
    QString imageDirPath() const;
    // The file under the attachment directory that a link path "attachment/..." names; none for
    // a path that is not a plain relative path below "attachment/" ("..", ".", empty segments,
    // roots, drive letters, ":", NUL and control characters, names Windows cannot hold).
    std::optional<QString> attachmentFileForLink(const QString &linkPath) const;

    // Writes the bytes under the day directory of the date; returns "attachment/<day>/<name>".
    QString storeAttachmentBytes(const QByteArray &bytes, const QString &extension, const QDateTime &date);
    QString copyFileToAttachments(const QString &file, const QDateTime &date);
    // Copies the image into the image folder under its own name; returns the copy's path.
    QString copyImageToImageFolder(const QString &imageFile);

    // Lets the user pick another storage root; false (with a toast, or none when cancelled) when
    // nothing changed. pickBaseDirectory then commitBaseDirectory.
    bool chooseBaseDirectory();
    // The first step of a root change: lets the user pick a folder and prepares its data and
    // attachment directories; gives the picked path, or none (with a toast, or none when
    // cancelled). Nothing is saved yet.
    std::optional<QString> pickBaseDirectory();
    // The second step: saves the path as base_path (throws StorageException when cfg.json
    // cannot be written) and makes it the current storage root.
    void commitBaseDirectory(const QString &basePath);

    // Permissions; true at once on every platform but Android.
    bool hasAllFilesAccess();
    bool checkAllFilesAccess();
    bool requestAllFilesAccess();
    bool ensureAllFilesAccess();
    bool hasStoragePermission();
    bool requestMediaPermission();
    bool ensureStoragePermission();

    bool needsPublicStorageMigration() const;
    bool trySetupAndroidPublicNotesRoot();

    void setRebindHooks(RebindHooks hooks);
    // Set once the move to the public notes folder was settled in this run.
    bool publicStorageDone() const { return m_publicStorageDone; }
    // The steps of the move for a registered service (see the free functions below).
    void ensureAndroidPublicStorage(PublicStoragePage &page);
    void setupAndroidPublicStorage(PublicStoragePage &page);
    void onHomeAppResumed(PublicStoragePage &page, Qt::ApplicationState state);

private:

    bool requestGranted(StoragePermission permission);
    void askPublicRootPermissions(const QString &root);
    void rebindAfterPublicStorage();
    void showStorageReminder(PublicStoragePage &page);

    ConfigService &m_config;
    Ports m_ports;
    RebindHooks m_rebind;
    Observable<std::optional<QString>> m_currentBase;
    QObject m_context;  // receiver of future continuations
    bool m_publicStorageDone = false;
    bool m_publicSetupRunning = false;
};

// Builds the service with the ConfigService found in the registry and runs init; a failing start
// throws the StorageException with its user message.
std::unique_ptr<StorageService> createStorageService(ServiceRegistry &registry, StorageService::Ports ports);

// The move to the Android public notes folder, driven by the home page. Nothing happens on other
// platforms, once it was settled, or when no StorageService is registered.
void ensureAndroidPublicStorage(ServiceRegistry &registry, PublicStoragePage &page);
void setupAndroidPublicStorage(ServiceRegistry &registry, PublicStoragePage &page);
// Runs the setup again when the application resumed while the page waited for all-files access.
void onHomeAppResumed(ServiceRegistry &registry, PublicStoragePage &page, Qt::ApplicationState state);
