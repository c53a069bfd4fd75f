#include "core/StorageService.h"

#include "core/ConfigService.h"
#include "core/DirectoryPicker.h"
#include "core/PlatformDirs.h"
#include "core/PublicStoragePage.h"
#include "core/ServiceRegistry.h"
#include "store/AppException.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

const QString kStorageSection = QStringLiteral("storage");

enum class PathStyle { Posix, Windows };

PathStyle currentStyle() { return currentOs() == Os::Windows ? PathStyle::Windows : PathStyle::Posix; }

QChar separatorOf(PathStyle style) { return style == PathStyle::Windows ? u'\\' : u'/'; }

bool isSeparator(QChar c, PathStyle style) { return c == u'/' || (style == PathStyle::Windows && c == u'\\'); }

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

struct RootedPath
{
    QString root;  // empty for a relative path
    QString rest;
};

RootedPath splitRoot(const QString &path, PathStyle style)
{
    if (style == PathStyle::Posix) {
        if (path.startsWith(u'/'))
            return {QStringLiteral("/"), path.mid(1)};
        return {QString(), path};
    }
    QString p = path;
    p.replace(u'/', u'\\');
    if (p.startsWith(QLatin1String("\\\\"))) {
        // \\server\share\...
        const qsizetype serverEnd = p.indexOf(u'\\', 2);
        if (serverEnd < 0)
            return {p + u'\\', QString()};
        if (serverEnd == 2)
            return {QStringLiteral("\\"), p.mid(2)};
        const qsizetype shareEnd = p.indexOf(u'\\', serverEnd + 1);
        if (shareEnd < 0)
            return {p + u'\\', QString()};
        return {p.left(shareEnd + 1), p.mid(shareEnd + 1)};
    }
    if (p.size() >= 2 && isAsciiLetter(p[0]) && p[1] == u':')
        return {p.left(2) + u'\\', p.mid(2)};
    if (p.startsWith(u'\\'))
        return {QStringLiteral("\\"), p.mid(1)};
    return {QString(), p};
}

QStringList splitSegments(const QString &rest, PathStyle style)
{
    QStringList out;
    QString current;
    for (const QChar c : rest) {
        if (isSeparator(c, style)) {
            out.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    out.append(current);
    return out;
}

QString normalizeWith(const QString &path, PathStyle style)
{
    const RootedPath rooted = splitRoot(path, style);
    QStringList kept;
    for (const QString &segment : splitSegments(rooted.rest, style)) {
        if (segment.isEmpty() || segment == u".")
            continue;
        if (segment == u"..") {
            if (!kept.isEmpty() && kept.last() != u"..")
                kept.removeLast();
            else if (rooted.root.isEmpty())
                kept.append(segment);
            continue;
        }
        kept.append(segment);
    }
    const QString joined = kept.join(separatorOf(style));
    if (rooted.root.isEmpty())
        return joined.isEmpty() ? QStringLiteral(".") : joined;
    return rooted.root + joined;
}

QString resolveWith(const QString &path, const QString &directory, PathStyle style)
{
    if (!splitRoot(path, style).root.isEmpty() || directory.isEmpty())
        return normalizeWith(path, style);
    if (path.isEmpty())
        return normalizeWith(directory, style);
    return normalizeWith(directory + separatorOf(style) + path, style);
}

// Whether a normalised path lies strictly below a normalised directory.
bool isStrictlyUnder(const QString &path, const QString &directory, PathStyle style)
{
    const Qt::CaseSensitivity cs = style == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString prefix = directory;
    if (!prefix.endsWith(separatorOf(style)))
        prefix += separatorOf(style);
    return path.size() > prefix.size() && path.startsWith(prefix, cs);
}

bool isWindowsReservedName(const QString &segment)
{
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(segment).hasMatch();
}

bool isSafeLinkSegment(const QString &segment, PathStyle style)
{
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        return false;
    for (const QChar c : segment) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || c == u':')
            return false;
        if (style == PathStyle::Windows && QStringView(u"<>\"|?*").contains(c))
            return false;
    }
    if (style == PathStyle::Windows
        && (segment.endsWith(u'.') || segment.endsWith(u' ') || isWindowsReservedName(segment)))
        return false;
    return true;
}

std::optional<QString> mapAttachmentLink(const QString &linkPath, const QString &attachmentDir, PathStyle style)
{
    static const QString prefix = QStringLiteral("attachment/");
    QString link = linkPath;
    link.replace(u'\\', u'/');
    if (!link.startsWith(prefix))
        return std::nullopt;
    const QStringList segments = link.mid(prefix.size()).split(u'/');
    for (const QString &segment : segments) {
        if (!isSafeLinkSegment(segment, style))
            return std::nullopt;
    }
    const QString base = normalizeWith(attachmentDir, style);
    const QString file = normalizeWith(base + separatorOf(style) + segments.join(separatorOf(style)), style);
    if (!isStrictlyUnder(file, base, style))
        return std::nullopt;
    return file;
}

void logLine(const QString &line) { qDebug().noquote() << line; }

QString errorText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

[[noreturn]] void throwFileError(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// Creates the directory with its parents; throws with the system's reason.
void makeDirectories(const QString &directory)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(directory.toStdU16String()), ec);
    if (ec)
        throwFileError(directory + QStringLiteral(": ") + QString::fromStdString(ec.message()));
    if (!QFileInfo(directory).isDir())
        throwFileError(directory + QStringLiteral(": not a directory"));
}

// Replaces the file's content through a temporary file and an atomic rename.
void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throwFileError(path + QStringLiteral(": ") + file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throwFileError(path + QStringLiteral(": ") + reason);
    }
    if (!file.commit())
        throwFileError(path + QStringLiteral(": ") + file.errorString());
}

void copyFileAtomically(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throwFileError(source + QStringLiteral(": ") + in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throwFileError(target + QStringLiteral(": ") + out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            throwFileError(source + QStringLiteral(": ") + in.errorString());
        }
        if (out.write(chunk) != chunk.size()) {
            const QString reason = out.errorString();
            out.cancelWriting();
            throwFileError(target + QStringLiteral(": ") + reason);
        }
    }
    if (!out.commit())
        throwFileError(target + QStringLiteral(": ") + out.errorString());
}

QString noBaseMessage(const QString &base)
{
    return QStringLiteral("无法在 ") + base + QStringLiteral(" 下创建 database/attachment 目录");
}

QMutex &writeTestMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

// ---- Paths ----

QString normalizePath(const QString &path) { return normalizeWith(path, currentStyle()); }

bool isAbsolutePath(const QString &path) { return !splitRoot(path, currentStyle()).root.isEmpty(); }

QString resolvePathAgainst(const QString &path, const QString &directory)
{
    return resolveWith(path, directory, currentStyle());
}

QString joinPath(const QString &directory, const QString &name) { return resolvePathAgainst(name, directory); }

QString resolveStorageRoot(const QString &configDirectory, const QString &basePath)
{
    if (basePath.isEmpty())
        return normalizePath(configDirectory);
    return resolvePathAgainst(basePath, configDirectory);
}

QString defaultBaseDirectory(const PlatformDirs &dirs)
{
    switch (currentOs()) {
    case Os::Windows:
        return normalizePath(dirs.executableDirectory());
    case Os::Android: {
        const QString external = dirs.externalStorageDirectory();
        if (!external.isEmpty())
            return normalizePath(external);
        const QString documents = normalizePath(dirs.documentsDirectory());
        logLine(QStringLiteral("getExternalStorageDirectory() returned null, falling back to ") + documents);
        return documents;
    }
    case Os::iOS:
    case Os::Linux:
    case Os::macOS:
        break;
    }
    return joinPath(dirs.documentsDirectory(), QStringLiteral("zelvo_notes"));
}

QString resolveBaseDir(const ConfigService &config)
{
    return resolveStorageRoot(config.baseDirectory(), config.getString({kStorageSection, QStringLiteral("base_path")}));
}

QString resolveDatabaseDir(const ConfigService &config)
{
    return resolvePathAgainst(config.getString({kStorageSection, QStringLiteral("data_dir")}, QStringLiteral("database")),
                              resolveBaseDir(config));
}

QString resolveAttachmentDir(const ConfigService &config)
{
    return resolvePathAgainst(
        config.getString({kStorageSection, QStringLiteral("attachment_dir")}, QStringLiteral("attachment")),
        resolveBaseDir(config));
}

// ---- Android path tests ----

bool isAndroidPublicPath(const QString &path)
{
    return path.startsWith(QLatin1String("/storage/emulated/0/")) || path.startsWith(QLatin1String("/sdcard/"))
        || path.startsWith(QLatin1String("/storage/"));
}

bool isPublicStoragePath(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return false;
    QString p = *path;
    p.replace(u'\\', u'/');
    static const QRegularExpression volume(QStringLiteral("^/storage/[^/]+/"));
    const bool shared = p.startsWith(QLatin1String("/storage/emulated/0/")) || p.startsWith(QLatin1String("/sdcard/"))
        || volume.match(p).hasMatch();
    return shared && !p.contains(QLatin1String("/Android/data/")) && !p.contains(QLatin1String("/Android/obb/"));
}

// ---- Attachment file names ----

QString md5Prefix16(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(16));
}

QString attachmentFileName(const QByteArray &bytes, const QString &extension)
{
    QString ext = extension;
    const qsizetype dot = ext.indexOf(u'.');
    if (dot >= 0)
        ext.remove(dot, 1);
    ext = ext.toLower();
    bool safe = !ext.isEmpty() && !ext.startsWith(u'.') && !ext.endsWith(u'.') && !ext.contains(QLatin1String(".."));
    for (const QChar c : ext) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            safe = false;
    }
    return md5Prefix16(bytes) + u'.' + (safe ? ext : QStringLiteral("bin"));
}

QString attachmentDayDirectory(const QDateTime &date)
{
    const QDate local = date.toLocalTime().date();
    return QString::number(local.month()) + u'_' + QString::number(local.day());
}

// ---- StorageService ----

StorageService::StorageService(ConfigService &config, Ports ports)
    : m_config(config), m_ports(std::move(ports)), m_currentBase(std::nullopt)
{
}

StorageService::~StorageService() = default;

void StorageService::init()
{
    if (currentOs() == Os::Android)
        ensureStoragePermission();
    prepareBase();
}

void StorageService::prepareBase()
{
    const QString base = resolveBaseDir(m_config);
    if (!prepareDirectories())
        throw StorageException(noBaseMessage(base));
    m_currentBase.set(base);
    logLine(QStringLiteral("Storage base: ") + base);
    logLine(QStringLiteral("Config file: ") + m_config.filePath());
}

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
        logLine(QStringLiteral("Storage path not ready: ") + dataDir + QStringLiteral(" (") + errorText(e) + u')');
        return false;
    }
}

void StorageService::ensureDirectories()
{
    const QString base = resolveBaseDir(m_config);
    const QString attachmentDir = resolveAttachmentDir(m_config);
    try {
        makeDirectories(resolveDatabaseDir(m_config));
        makeDirectories(attachmentDir);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Storage path not ready: ") + base + QStringLiteral(" (") + errorText(e) + u')');
        throw StorageException(noBaseMessage(base));
    }
    createNoMediaFiles(base, attachmentDir);
}

void StorageService::createNoMediaFiles(const QString &root, const QString &attachmentDir)
{
    if (currentOs() != Os::Android)
        return;
    for (const QString &directory : {root, attachmentDir}) {
        const QString marker = joinPath(directory, QStringLiteral(".nomedia"));
        if (QFileInfo::exists(marker))
            continue;
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly)) {
            logLine(QStringLiteral("Failed to create .nomedia in ") + directory + QStringLiteral(": ")
                    + file.errorString());
        }
    }
}

bool StorageService::isDirectoryWritable(const QString &directory)
{
    QMutexLocker lock(&writeTestMutex());
    const QString probe = joinPath(directory, QStringLiteral(".write_test"));
    try {
        makeDirectories(directory);
        {
            QFile out(probe);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throwFileError(probe + QStringLiteral(": ") + out.errorString());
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
        logLine(QStringLiteral("Directory not writable: ") + directory + QStringLiteral(" (") + errorText(e) + u')');
        if (QFileInfo(probe).isFile())
            QFile::remove(probe);
        return false;
    }
}

bool StorageService::isDataDirWritable() { return isDirectoryWritable(dataDirectory()); }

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
        logLine(QStringLiteral("Storage path not ready: ") + candidateRoot + QStringLiteral(" (") + errorText(e)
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
    const std::optional<QString> base = m_currentBase.get();
    return joinPath(base ? *base : resolveBaseDir(m_config), QStringLiteral("image"));
}

std::optional<QString> StorageService::attachmentFileForLink(const QString &linkPath) const
{
    return mapAttachmentLink(linkPath, attachmentDirectory(), currentStyle());
}

void StorageService::askPublicRootPermissions(const QString &root)
{
    if (isAndroidPublicPath(root) && !hasAllFilesAccess())
        ensureAllFilesAccess();
}

QString StorageService::storeAttachmentBytes(const QByteArray &bytes, const QString &extension, const QDateTime &date)
{
    if (currentOs() == Os::Android) {
        ensureStoragePermission();
        askPublicRootPermissions(m_config.getString({kStorageSection, QStringLiteral("base_path")}));
    }
    ensureDirectories();
    const QString dayDir = attachmentDirFor(date);
    const QString link = QStringLiteral("attachment/") + attachmentDayDirectory(date) + u'/'
        + attachmentFileName(bytes, extension);
    const std::optional<QString> file = attachmentFileForLink(link);
    if (!file)
        throw StorageException(QStringLiteral("附件路径无效：") + link);
    try {
        makeDirectories(dayDir);
        writeFileAtomically(*file, bytes);
    } catch (const std::exception &e) {
        throw StorageException(QStringLiteral("无法写入附件 ") + *file + QStringLiteral("：") + errorText(e));
    }
    return link;
}

QString StorageService::copyFileToAttachments(const QString &file, const QDateTime &date)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw StorageException(QStringLiteral("无法读取文件 ") + file + QStringLiteral("：") + in.errorString());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw StorageException(QStringLiteral("无法读取文件 ") + file + QStringLiteral("：") + in.errorString());
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return storeAttachmentBytes(bytes, dot >= 0 ? name.mid(dot) : QString(), date);
}

QString StorageService::copyImageToImageFolder(const QString &imageFile)
{
    const QFileInfo source(imageFile);
    if (!source.isFile())
        throw StorageException(QStringLiteral("图片文件不存在"));
    const QString root = resolveBaseDir(m_config);
    if (currentOs() == Os::Android) {
        ensureStoragePermission();
        askPublicRootPermissions(root);
    }
    const QString folder = joinPath(root, QStringLiteral("image"));
    const QString target = joinPath(folder, source.fileName());
    try {
        makeDirectories(folder);
        copyFileAtomically(imageFile, target);
    } catch (const std::exception &e) {
        throw StorageException(QStringLiteral("无法保存图片到 ") + target + QStringLiteral("：") + errorText(e));
    }
    return target;
}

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
        if (m_ports.toast)
            m_ports.toast(title, message);
    };
    if (os == Os::iOS) {
        toast(QStringLiteral("提示"), QStringLiteral("iOS 使用应用文档目录存储数据，不支持切换到任意外部目录"));
        return std::nullopt;
    }
    if (os == Os::Android)
        ensureStoragePermission();
    const std::optional<QString> picked = m_ports.picker ? m_ports.picker->pickDirectory() : std::nullopt;
    if (!picked || picked->isEmpty())
        return std::nullopt;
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
    m_config.setBasePath(basePath);
    m_currentBase.set(resolveBaseDir(m_config));
}

// ---- Permissions ----

namespace {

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
    return answer.value(permission, PermissionStatus::Denied) == PermissionStatus::Granted;
}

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
    return hasAllFilesAccess() || requestGranted(StoragePermission::AllFilesAccess);
}

bool StorageService::ensureAllFilesAccess()
{
    if (currentOs() != Os::Android)
        return true;
    if (requestAllFilesAccess())
        return true;
    if (m_ports.permissions)
        m_ports.permissions->openAppSettings();
    return false;
}

bool StorageService::hasStoragePermission()
{
    if (currentOs() != Os::Android)
        return true;
    StoragePermissions *permissions = m_ports.permissions.get();
    return statusOf(permissions, StoragePermission::Storage) == PermissionStatus::Granted
        || statusOf(permissions, StoragePermission::Photos) == PermissionStatus::Granted;
}

bool StorageService::requestMediaPermission()
{
    if (currentOs() != Os::Android)
        return true;
    return requestGranted(StoragePermission::Photos) || requestGranted(StoragePermission::Videos);
}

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
    return hasStoragePermission();
}

// ---- Android public notes folder ----

bool StorageService::needsPublicStorageMigration() const
{
    return currentOs() == Os::Android && !isPublicStoragePath(m_currentBase.get());
}

bool StorageService::trySetupAndroidPublicNotesRoot()
{
    if (currentOs() != Os::Android)
        return true;
    const QString root = m_ports.androidPublicNotesFolder;
    try {
        if (!QFileInfo::exists(root))
            makeDirectories(root);
        if (prepareDirectoriesUnder(root)) {
            m_config.setBasePath(root);
            m_currentBase.set(resolveBaseDir(m_config));
            logLine(QStringLiteral("Android public notes root ready: ") + root);
            return true;
        }
        logLine(QStringLiteral("Cannot prepare dirs under ") + root);
        return false;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("trySetupAndroidPublicNotesRoot failed: ") + errorText(e));
        return false;
    }
}

void StorageService::setRebindHooks(RebindHooks hooks) { m_rebind = std::move(hooks); }

void StorageService::ensureAndroidPublicStorage(PublicStoragePage &page)
{
    if (currentOs() != Os::Android || m_publicStorageDone)
        return;
    if (!needsPublicStorageMigration()) {
        m_publicStorageDone = true;
        return;
    }
    if (!checkAllFilesAccess()) {
        page.waitingForAllFilesAccess = true;
        requestAllFilesAccess();
        if (!page.isShown())
            return;
        page.waitingForAllFilesAccess = false;
    }
    setupAndroidPublicStorage(page);
}

void StorageService::setupAndroidPublicStorage(PublicStoragePage &page)
{
    // A setup already under way (the resume hook and the end of the access request can both
    // start one) settles it for both.
    if (currentOs() != Os::Android || m_publicStorageDone || m_publicSetupRunning)
        return;
    if (!needsPublicStorageMigration()) {
        m_publicStorageDone = true;
        return;
    }
    m_publicSetupRunning = true;
    const bool ok = trySetupAndroidPublicNotesRoot();
    m_publicStorageDone = true;
    m_publicSetupRunning = false;
    if (!page.isShown())
        return;
    if (ok)
        rebindAfterPublicStorage();
    else
        showStorageReminder(page);
}

void StorageService::onHomeAppResumed(PublicStoragePage &page, Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || !page.waitingForAllFilesAccess)
        return;
    page.waitingForAllFilesAccess = false;
    setupAndroidPublicStorage(page);
}

void StorageService::rebindAfterPublicStorage()
{
    if (!m_rebind.reopenDatabase)
        return;
    const auto fail = [](const QString &error) {
        logLine(QStringLiteral("rebind after Android public storage setup failed: ") + error);
    };
    try {
        m_rebind.reopenDatabase().then(&m_context, [this, fail](QFuture<void> reopened) {
            try {
                reopened.waitForFinished();
                if (m_rebind.reloadHomeLists)
                    m_rebind.reloadHomeLists();
            } catch (const std::exception &e) {
                fail(errorText(e));
            } catch (...) {
                fail(QStringLiteral("unknown error"));
            }
        });
    } catch (const std::exception &e) {
        fail(errorText(e));
    }
}

void StorageService::showStorageReminder(PublicStoragePage &page)
{
    if (!page.isShown())
        return;
    page.showStorageReminder(
        QStringLiteral("存储目录提醒"),
        QStringLiteral("当前数据保存在应用私有目录（/storage/emulated/0/Android/data/<pkg>/files）。卸载程序后该目录会被删除。"
                       "\n\n建议授予外部存储权限，并将笔记保存在 /storage/emulated/0/zelvo_notes 目录下。"),
        QStringLiteral("确认"), 5);
}

// ---- Registration and the home page's entry points ----

std::unique_ptr<StorageService> createStorageService(ServiceRegistry &registry, StorageService::Ports ports)
{
    auto service = std::make_unique<StorageService>(registry.find<ConfigService>(), std::move(ports));
    service->init();
    return service;
}

void ensureAndroidPublicStorage(ServiceRegistry &registry, PublicStoragePage &page)
{
    if (currentOs() != Os::Android)
        return;
    if (StorageService *storage = registry.tryFind<StorageService>())
        storage->ensureAndroidPublicStorage(page);
}

void setupAndroidPublicStorage(ServiceRegistry &registry, PublicStoragePage &page)
{
    if (currentOs() != Os::Android)
        return;
    if (StorageService *storage = registry.tryFind<StorageService>())
        storage->setupAndroidPublicStorage(page);
}

void onHomeAppResumed(ServiceRegistry &registry, PublicStoragePage &page, Qt::ApplicationState state)
{
    if (StorageService *storage = registry.tryFind<StorageService>())
        storage->onHomeAppResumed(page, state);
}
