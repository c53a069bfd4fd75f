#pragma once

#include "core/AndroidPublicStorage.h"
#include "core/AttachmentNaming.h"
#include "core/Observable.h"
#include "core/Os.h"
#include "core/PlatformPaths.h"
#include "core/StoragePermissions.h"
#include "store/DataLocation.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ConfigService;
class DirectoryPicker;
class ServiceRegistry;
class StoragePermissions;

// The storage root, data directory and attachment directory that cfg.json names.
QString resolveBaseDir(const ConfigService &config);
QString resolveDatabaseDir(const ConfigService &config);
QString resolveAttachmentDir(const ConfigService &config);

// The text of an error for a log line: the message of the program's own errors, what() of others.
QString storageErrorText(const std::exception &e);

// The places where the program keeps its data, their preparation and write tests, the stored
// attachment and image files, the Android storage permissions, the choice of another storage root
// and (through publicStorage) the move to the Android public notes folder. Runs on the UI
// thread; the DataLocation side may be called from any thread.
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
    // "无法在 <base> 下创建 database/attachment 目录" when it cannot, or the message that the
    // storage directory is not writable when its folders exist but cannot be written.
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
    // roots, drive letters, ":", NUL and control characters, names Windows cannot hold), and none
    // when a symbolic link on the way (a folder or the file itself) leads out of the attachment
    // directory's real location. A file not written yet is given.
    std::optional<QString> attachmentFileForLink(const QString &linkPath) const;

    // Writes the bytes under the day directory of the date; returns "attachment/<day>/<name>".
    QString storeAttachmentBytes(const QByteArray &bytes, const QString &extension, const QDateTime &date);
    // What a write into the attachment folder needs first: on Android the storage permissions,
    // then the data and attachment directories (throws StorageException). A batch of writes done
    // elsewhere (attachmentFileForLink and attachmentDirFor may be called on any thread) asks once.
    void prepareAttachmentWrites();
    QString copyFileToAttachments(const QString &file, const QDateTime &date);
    // Copies the image into the image folder under its own name; returns the copy's path.
    QString copyImageToImageFolder(const QString &imageFile);
    // The image folder under the storage root (on Android after asking for the permissions it
    // needs); UI thread.
    QString imageFolder();
    // The file work of copyImageToImageFolder into folder: any thread, throws StorageException.
    static QString copyImageIntoFolder(const QString &imageFile, const QString &folder);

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

    // The move to the Android public notes folder.
    AndroidPublicStorage &publicStorage() { return m_publicStorage; }

private:
    bool requestGranted(StoragePermission permission);
    void askPublicRootPermissions(const QString &root);

    ConfigService &m_config;
    Ports m_ports;
    Observable<std::optional<QString>> m_currentBase;
    AndroidPublicStorage m_publicStorage;
};

// Builds the service with the ConfigService found in the registry and runs init; a failing start
// throws the StorageException with its user message.
std::unique_ptr<StorageService> createStorageService(ServiceRegistry &registry, StorageService::Ports ports);
