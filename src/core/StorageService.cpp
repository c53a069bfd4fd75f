/*
 * Places the notes database, attachments and images on disk, and asks for the permissions this
 * needs on Android. Locations are derived from the configuration at each call, while m_currentBase
 * publishes the base folder last prepared or chosen. init comes first: it asks for permission,
 * creates the folders and proves with a probe file that the database folder takes writes.
 * Attachment writes then repeat the permission and folder steps, as either may have changed since.
 * File failures travel as exceptions and reach callers as StorageException or as false with a log
 * line.
 */
#include "core/StorageService.h"

#include "core/AtomicFile.h"
#include "core/ConfigService.h"
#include "core/DirectoryPicker.h"
#include "core/RealPathConfinement.h"
#include "core/ServiceRegistry.h"
#include "store/AppException.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <stdexcept>

namespace {

const QString kStorageSection = QStringLiteral("storage");

void logLine(const QString &line) { qDebug().noquote() << line; }

// Turns the flag-and-text failures of the file helpers into exceptions, so one catch block handles
// them together with those of makeDirectories.
[[noreturn]] void throwFileError(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// Writes the bytes, or copies the file, through a temporary file and an atomic rename.
void writeFileWhole(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!writeFileAtomically(path, bytes, FileAccess::defaults, &error))
        throwFileError(error);
}

void copyFileWhole(const QString &source, const QString &target)
{
    QString error;
    if (!copyFileAtomically(source, target, FileAccess::defaults, &error))
        throwFileError(error);
}

QString noBaseMessage(const QString &base)
{
    return QStringLiteral("无法在 ") + base + QStringLiteral(" 下创建 database/attachment 目录");
}

// One lock for the whole process, not one per service, because each write test in a folder uses
// the same probe file name.
QMutex &writeTestMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString storageErrorText(const std::exception &e)
{
    // An AppException carries its text as a QString; for others what() is read as UTF-8, which
    // matches the toStdString() used when the file errors are thrown.
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// ---- Places ----

QString resolveBaseDir(const ConfigService &config)
{
    return resolveStorageRoot(config.baseDirectory(), config.getString({kStorageSection, QStringLiteral("base_path")}));
}

QString resolveDatabaseDir(const ConfigService &config)
{
    // A relative data_dir hangs below the base and an absolute one ignores it: with the base
    // "/srv/notes", the default gives "/srv/notes/database", while "/mnt/db" stays "/mnt/db".
    return resolvePathAgainst(config.getString({kStorageSection, QStringLiteral("data_dir")}, QStringLiteral("database")),
                              resolveBaseDir(config));
}

QString resolveAttachmentDir(const ConfigService &config)
{
    return resolvePathAgainst(
        config.getString({kStorageSection, QStringLiteral("attachment_dir")}, QStringLiteral("attachment")),
        resolveBaseDir(config));
}

// ---- StorageService ----

StorageService::StorageService(ConfigService &config, Ports ports)
    : m_config(config),
      m_ports(std::move(ports)),
      m_currentBase(std::nullopt),
      m_publicStorage(*this, m_ports.androidPublicNotesFolder)
{
}

StorageService::~StorageService() = default;

void StorageService::init()
{
    // The answer is not used: prepareBase finds out by writing whether the folders work, so a
    // refusal matters only if the chosen place really needs the permission.
    if (currentOs() == Os::Android)
        ensureStoragePermission();
    prepareBase();
}

void StorageService::prepareBase()
{
    const QString base = resolveBaseDir(m_config);
    if (!prepareDirectories()) {
        // The folders are there, but a file cannot be written into them.
        const QString dataDir = resolveDatabaseDir(m_config);
        // prepareDirectories reports only false, so the cause is worked out here: both folders
        // present means the write test failed, otherwise they could not be created.
        if (QFileInfo(dataDir).isDir() && QFileInfo(resolveAttachmentDir(m_config)).isDir())
            throw StorageException(QStringLiteral("存储目录 ") + base + QStringLiteral(" 不可写入（无法在 ") + dataDir
                                   + QStringLiteral(" 中写入文件），请检查目录权限或重新选择存储目录"));
        throw StorageException(noBaseMessage(base));
    }
    // Set only after the folders passed, so watchers are not told of a base that failed to
    // prepare. The resolved path is published, not the raw base_path value.
    m_currentBase.set(base);
    logLine(QStringLiteral("Storage base: ") + base);
    logLine(QStringLiteral("Config file: ") + m_config.filePath());
}

// Creates the configured folders and tests the database folder, turning a failure into a log line
// and false. prepareBase words the error for the user.
bool StorageService::prepareDirectories()
{
    const QString dataDir = resolveDatabaseDir(m_config);
    try {
        const QString attachmentDir = resolveAttachmentDir(m_config);
        makeDirectories(dataDir);
        makeDirectories(attachmentDir);
        createNoMediaFiles(resolveBaseDir(m_config), attachmentDir);
        return isDirectoryWritable(dataDir);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Storage path not ready: ") + dataDir + QStringLiteral(" (") + storageErrorText(e) + u')');
        return false;
    }
}

// The throwing counterpart of prepareDirectories, run before attachment writes. It makes no write
// test, since the write that follows will show the same failure.
void StorageService::ensureDirectories()
{
    const QString base = resolveBaseDir(m_config);
    const QString attachmentDir = resolveAttachmentDir(m_config);
    try {
        makeDirectories(resolveDatabaseDir(m_config));
        makeDirectories(attachmentDir);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Storage path not ready: ") + base + QStringLiteral(" (") + storageErrorText(e) + u')');
        throw StorageException(noBaseMessage(base));
    }
    createNoMediaFiles(base, attachmentDir);
}

// Android's media scanner skips a folder that holds a .nomedia file, which keeps attachments out
// of gallery apps. The attachment folder gets its own marker because attachment_dir may be an
// absolute path outside the root. A failure is only logged, as storage works without the marker.
void StorageService::createNoMediaFiles(const QString &root, const QString &attachmentDir)
{
    if (currentOs() != Os::Android)
        return;
    for (const QString &directory : {root, attachmentDir}) {
        const QString marker = joinPath(directory, QStringLiteral(".nomedia"));
        if (QFileInfo::exists(marker))
            continue;
        QFile file(marker);
        // Opening for writing is enough to create the empty file; the destructor closes it.
        if (!file.open(QIODevice::WriteOnly)) {
            logLine(QStringLiteral("Failed to create .nomedia in ") + directory + QStringLiteral(": ")
                    + file.errorString());
        }
    }
}

// Proves write access by a full round trip: write "ok", read it back, delete the file. The folder
// is created if missing, and any failed step, the deletion included, gives false.
bool StorageService::isDirectoryWritable(const QString &directory)
{
    // Held for the whole round trip, so that a second check cannot truncate or remove the probe
    // file between this one's steps.
    QMutexLocker lock(&writeTestMutex());
    const QString probe = joinPath(directory, QStringLiteral(".write_test"));
    try {
        makeDirectories(directory);
        {
            // The enclosing block closes this handle before the file is opened again for reading.
            QFile out(probe);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throwFileError(probe + QStringLiteral(": ") + out.errorString());
            // The write may only reach Qt's buffer, so flush() is needed to bring out an error
            // such as a full disk here.
            if (out.write(QByteArrayLiteral("ok")) != 2 || !out.flush())
                throwFileError(probe + QStringLiteral(": ") + out.errorString());
        }
        QByteArray text;
        {
            QFile in(probe);
            if (!in.open(QIODevice::ReadOnly))
                throwFileError(probe + QStringLiteral(": ") + in.errorString());
            text = in.readAll();
        }
        QFile probeFile(probe);
        if (!probeFile.remove())
            throwFileError(probe + QStringLiteral(": ") + probeFile.errorString());
        return QString::fromUtf8(text) == u"ok";
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Directory not writable: ") + directory + QStringLiteral(" (") + storageErrorText(e) + u')');
        // Clears away a probe file left by a step that failed after creating it. The result of
        // this removal does not matter, as the answer is false already.
        if (QFileInfo(probe).isFile())
            QFile::remove(probe);
        return false;
    }
}

bool StorageService::isDataDirWritable() { return isDirectoryWritable(dataDirectory()); }

// Tries out a candidate root without changing the configuration. It uses the fixed names
// "database" and "attachment", not the data_dir and attachment_dir settings. Folders already
// created stay in place when the test fails.
bool StorageService::prepareDirectoriesUnder(const QString &candidateRoot)
{
    try {
        const QString root = resolveStorageRoot(m_config.baseDirectory(), candidateRoot);
        const QString dataDir = joinPath(root, QStringLiteral("database"));
        const QString attachmentDir = joinPath(root, QStringLiteral("attachment"));
        makeDirectories(dataDir);
        makeDirectories(attachmentDir);
        createNoMediaFiles(root, attachmentDir);
        return isDirectoryWritable(dataDir);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Storage path not ready: ") + candidateRoot + QStringLiteral(" (") + storageErrorText(e)
                + u')');
        return false;
    }
}

QString StorageService::dataDirectory() const { return resolveDatabaseDir(m_config); }

bool StorageService::isDataDirectoryWritable() { return isDataDirWritable(); }

QString StorageService::attachmentDirectory() const { return resolveAttachmentDir(m_config); }

QString StorageService::attachmentDirFor(const QDateTime &date) const
{
    return joinPath(attachmentDirectory(), attachmentDayDirectory(date));
}

QString StorageService::imageDirPath() const
{
    // Before a base has been published the folder is derived from the configuration, so the path
    // can be asked for ahead of init.
    const std::optional<QString> base = m_currentBase.get();
    return joinPath(base ? *base : resolveBaseDir(m_config), QStringLiteral("image"));
}

namespace {

// Paths written in another platform's style (a simulated platform) name nothing on this disk.
bool isNativeStyle(PathStyle style)
{
#ifdef Q_OS_WIN
    return style == PathStyle::Windows;
#else
    return style == PathStyle::Posix;
#endif
}

} // namespace

std::optional<QString> StorageService::attachmentFileForLink(const QString &linkPath) const
{
    const PathStyle style = currentPathStyle();
    const QString folder = attachmentDirectory();
    std::optional<QString> file = attachmentFileUnder(linkPath, folder, style);
    // The link is first resolved by path rules; the disk check then refuses a file that symbolic
    // links would lead out of the folder. It is skipped for a simulated platform, because
    // staysInsideRealFolder reads paths by this machine's rules.
    if (file && isNativeStyle(style) && !staysInsideRealFolder(*file, folder))
        return std::nullopt;
    return file;
}

void StorageService::askPublicRootPermissions(const QString &root)
{
    // Asks only when the root is a public Android path and access is lacking. The outcome is not
    // returned; the file operations that follow report the failure if access was refused.
    if (isAndroidPublicPath(root) && !hasAllFilesAccess())
        ensureAllFilesAccess();
}

void StorageService::prepareAttachmentWrites()
{
    if (currentOs() == Os::Android) {
        ensureStoragePermission();
        askPublicRootPermissions(m_config.getString({kStorageSection, QStringLiteral("base_path")}));
    }
    ensureDirectories();
}

// Stores the bytes and returns the link path to put into a note, not the file's place on disk. The
// link is checked before the day folder is created or anything is written. On the first attachment
// of a day that folder is missing, which the check accepts.
QString StorageService::storeAttachmentBytes(const QByteArray &bytes, const QString &extension, const QDateTime &date)
{
    prepareAttachmentWrites();
    const QString dayDir = attachmentDirFor(date);
    const QString link = attachmentLinkPath(bytes, extension, date);
    const std::optional<QString> file = attachmentFileForLink(link);
    if (!file)
        throw StorageException(QStringLiteral("附件路径无效：") + link);
    try {
        makeDirectories(dayDir);
        writeFileWhole(*file, bytes);
    } catch (const std::exception &e) {
        throw StorageException(QStringLiteral("无法写入附件 ") + *file + QStringLiteral("：") + storageErrorText(e));
    }
    return link;
}

QString StorageService::copyFileToAttachments(const QString &file, const QDateTime &date)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw StorageException(QStringLiteral("无法读取文件 ") + file + QStringLiteral("：") + in.errorString());
    const QByteArray bytes = in.readAll();
    // readAll() returns whatever it got before an error, so without this test a partly read file
    // would be stored as if complete.
    if (in.error() != QFileDevice::NoError)
        throw StorageException(QStringLiteral("无法读取文件 ") + file + QStringLiteral("：") + in.errorString());
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension keeps its dot and starts at the last one: "a.tar.gz" gives ".gz", and "README"
    // gives an empty string.
    return storeAttachmentBytes(bytes, dot >= 0 ? name.mid(dot) : QString(), date);
}

QString StorageService::copyImageToImageFolder(const QString &imageFile)
{
    // Checked before imageFolder(), which may open permission dialogs that a missing file does not
    // deserve.
    if (!QFileInfo(imageFile).isFile())
        throw StorageException(QStringLiteral("图片文件不存在"));
    return copyImageIntoFolder(imageFile, imageFolder());
}

// Returns the path and asks for what writing there needs, but does not create the folder;
// copyImageIntoFolder does that.
QString StorageService::imageFolder()
{
    const QString root = resolveBaseDir(m_config);
    if (currentOs() == Os::Android) {
        ensureStoragePermission();
        askPublicRootPermissions(root);
    }
    return joinPath(root, QStringLiteral("image"));
}

QString StorageService::copyImageIntoFolder(const QString &imageFile, const QString &folder)
{
    const QFileInfo source(imageFile);
    if (!source.isFile())
        throw StorageException(QStringLiteral("图片文件不存在"));
    const QString target = joinPath(folder, source.fileName());
    // The target keeps the source's file name, so an existing link of that name could lead
    // elsewhere; it is refused before anything is created.
    if (!staysInsideRealFolder(target, folder))
        throw StorageException(QStringLiteral("无法保存图片到 ") + target + QStringLiteral("：该路径指向 image 目录之外"));
    try {
        makeDirectories(folder);
        copyFileWhole(imageFile, target);
    } catch (const std::exception &e) {
        throw StorageException(QStringLiteral("无法保存图片到 ") + target + QStringLiteral("：") + storageErrorText(e));
    }
    return target;
}

// Picking and committing are separate steps: until commitBaseDirectory runs, the configuration and
// the published base stay as they were. False means that no folder was accepted.
bool StorageService::chooseBaseDirectory()
{
    const std::optional<QString> picked = pickBaseDirectory();
    if (!picked)
        return false;
    commitBaseDirectory(*picked);
    return true;
}

std::optional<QString> StorageService::pickBaseDirectory()
{
    const Os os = currentOs();
    const auto toast = [this](const QString &title, const QString &message) {
        // The port is optional, and calling an empty std::function would throw.
        if (m_ports.toast)
            m_ports.toast(title, message);
    };
    if (os == Os::iOS) {
        toast(QStringLiteral("提示"), QStringLiteral("iOS 使用应用文档目录存储数据，不支持切换到任意外部目录"));
        return std::nullopt;
    }
    if (os == Os::Android)
        ensureStoragePermission();
    // A missing picker counts as a cancelled choice, which ends quietly without a message.
    const std::optional<QString> picked = m_ports.picker ? m_ports.picker->pickDirectory() : std::nullopt;
    if (!picked || picked->isEmpty())
        return std::nullopt;
    // The order of the tests matters: ensureAllFilesAccess may show a request and open the
    // settings page, so it runs last, and only for a public path without access.
    if (os == Os::Android && isAndroidPublicPath(*picked) && !hasAllFilesAccess() && !ensureAllFilesAccess()) {
        toast(QStringLiteral("需要权限"), QStringLiteral("在外部公共目录创建数据需要开启「所有文件访问权限」"));
        return std::nullopt;
    }
    if (!prepareDirectoriesUnder(*picked)) {
        toast(QStringLiteral("无法访问"),
              QStringLiteral("无法在 ") + *picked + QStringLiteral(" 下创建 database/attachment"));
        return std::nullopt;
    }
    return picked;
}

void StorageService::commitBaseDirectory(const QString &basePath)
{
    // Must come before the next line, because resolveBaseDir reads the configuration and would
    // otherwise publish the previous folder.
    m_config.setBasePath(basePath);
    m_currentBase.set(resolveBaseDir(m_config));
}

// ---- Permissions ----

namespace {

// Without a permissions port everything counts as denied, so callers need no null check.
PermissionStatus statusOf(StoragePermissions *permissions, StoragePermission permission)
{
    return permissions ? permissions->status(permission) : PermissionStatus::Denied;
}

} // namespace

bool StorageService::requestGranted(StoragePermission permission)
{
    if (!m_ports.permissions)
        return false;
    const QMap<StoragePermission, PermissionStatus> answer = m_ports.permissions->request({permission});
    // Only Granted passes; Limited counts as a refusal, as does a permission missing from the
    // answer.
    return answer.value(permission, PermissionStatus::Denied) == PermissionStatus::Granted;
}

// Other platforms have no such permission, so they answer true and callers need no platform
// branch. The same holds for the checks and requests below.
bool StorageService::hasAllFilesAccess()
{
    if (currentOs() != Os::Android)
        return true;
    return statusOf(m_ports.permissions.get(), StoragePermission::AllFilesAccess) == PermissionStatus::Granted;
}

bool StorageService::checkAllFilesAccess() { return hasAllFilesAccess(); }

bool StorageService::requestAllFilesAccess()
{
    if (currentOs() != Os::Android)
        return true;
    // The status is read first, so no request is made when access is already granted.
    return hasAllFilesAccess() || requestGranted(StoragePermission::AllFilesAccess);
}

bool StorageService::ensureAllFilesAccess()
{
    if (currentOs() != Os::Android)
        return true;
    if (requestAllFilesAccess())
        return true;
    // The last resort after a refused request. The status is not read again once the settings page
    // was opened, so the result is false even if the user turns access on there; a later call sees
    // the change.
    if (m_ports.permissions)
        m_ports.permissions->openAppSettings();
    return false;
}

bool StorageService::hasStoragePermission()
{
    if (currentOs() != Os::Android)
        return true;
    StoragePermissions *permissions = m_ports.permissions.get();
    // Either grant is enough: Photos can be granted where Storage is not. Videos is not consulted
    // here, although requestMediaPermission asks for it.
    return statusOf(permissions, StoragePermission::Storage) == PermissionStatus::Granted
        || statusOf(permissions, StoragePermission::Photos) == PermissionStatus::Granted;
}

bool StorageService::requestMediaPermission()
{
    if (currentOs() != Os::Android)
        return true;
    return requestGranted(StoragePermission::Photos) || requestGranted(StoragePermission::Videos);
}

// Goes from silent to intrusive: current statuses first, then the Storage request, then Photos and
// Videos. Each step runs only if the one before it failed, so the user sees no more dialogs than
// needed.
bool StorageService::ensureStoragePermission()
{
    if (currentOs() != Os::Android)
        return true;
    if (hasAllFilesAccess() || hasStoragePermission())
        return true;
    if (requestGranted(StoragePermission::Storage))
        return true;
    if (requestMediaPermission())
        return true;
    // Reads the statuses once more, since they and not the single answers decide in the end.
    return hasStoragePermission();
}

// ---- Registration ----

std::unique_ptr<StorageService> createStorageService(ServiceRegistry &registry, StorageService::Ports ports)
{
    // ConfigService must be registered beforehand, otherwise find throws ServiceNotRegistered.
    auto service = std::make_unique<StorageService>(registry.find<ConfigService>(), std::move(ports));
    // If this throws, the half-ready service is destroyed and the caller gets nothing to register.
    service->init();
    return service;
}
