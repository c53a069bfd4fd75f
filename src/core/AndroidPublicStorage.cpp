/*
 * Moves the notes root from the private Android directory to a public folder and then reopens the
 * data there. ensureAndroidPublicStorage is the entry: it asks for file access if necessary and
 * goes on to setupAndroidPublicStorage, either directly or later through onHomeAppResumed. The
 * page's waitingForAllFilesAccess flag carries the pending request between those calls, while
 * m_done and m_running keep the setup to one attempt. The free functions at the end forward to the
 * object held by the registered StorageService.
 */
#include "core/AndroidPublicStorage.h"

#include "core/Async.h"
#include "core/ConfigService.h"
#include "core/Os.h"
#include "core/PlatformPaths.h"
#include "core/PublicStoragePage.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

void logLine(const QString &line) { qDebug().noquote() << line; }

} // namespace

// A plain prefix test: private folders count as well, and backslashes are not converted.
// "/storage/emulated/0/Android/data/x" gives true here but false in isPublicStoragePath.
bool isAndroidPublicPath(const QString &path)
{
    return path.startsWith(QLatin1String("/storage/emulated/0/")) || path.startsWith(QLatin1String("/sdcard/"))
        || path.startsWith(QLatin1String("/storage/"));
}

bool isPublicStoragePath(const std::optional<QString> &path)
{
    // An unset or empty path counts as not public, which makes needsPublicStorageMigration true on
    // Android.
    if (!path || path->isEmpty())
        return false;
    QString p = *path;
    p.replace(u'\\', u'/');
    // Requires a volume name followed by a slash: "/storage/1234-5678/notes" matches,
    // "/storage/notes" does not.
    static const QRegularExpression volume(QStringLiteral("^/storage/[^/]+/"));
    const bool shared = p.startsWith(QLatin1String("/storage/emulated/0/")) || p.startsWith(QLatin1String("/sdcard/"))
        || volume.match(p).hasMatch();
    return shared && !p.contains(QLatin1String("/Android/data/")) && !p.contains(QLatin1String("/Android/obb/"));
}

AndroidPublicStorage::AndroidPublicStorage(StorageService &storage, QString publicNotesFolder)
    : m_storage(storage), m_folder(std::move(publicNotesFolder))
{
}

bool AndroidPublicStorage::needsPublicStorageMigration() const
{
    return currentOs() == Os::Android && !isPublicStoragePath(m_storage.currentBaseValue());
}

// Off Android there is nothing to move, so this reports success without touching the
// configuration.
bool AndroidPublicStorage::trySetupAndroidPublicNotesRoot()
{
    if (currentOs() != Os::Android)
        return true;
    const QString root = m_folder;
    try {
        if (!QFileInfo::exists(root))
            makeDirectories(root);
        if (m_storage.prepareDirectoriesUnder(root)) {
            // The configuration is written only once the directories are ready, so a failed
            // preparation leaves the old root in force. It must come before currentBase is set,
            // because resolveBaseDir derives the new value from it.
            m_storage.config().setBasePath(root);
            m_storage.currentBase().set(resolveBaseDir(m_storage.config()));
            logLine(QStringLiteral("Android public notes root ready: ") + root);
            return true;
        }
        logLine(QStringLiteral("Cannot prepare dirs under ") + root);
        return false;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("trySetupAndroidPublicNotesRoot failed: ") + storageErrorText(e));
        return false;
    }
}

void AndroidPublicStorage::ensureAndroidPublicStorage(PublicStoragePage &page)
{
    if (currentOs() != Os::Android || m_done)
        return;
    if (!needsPublicStorageMigration()) {
        m_done = true;
        return;
    }
    if (!m_storage.checkAllFilesAccess()) {
        // Raised before the request so that a resume arriving meanwhile finds it set. If the page
        // is no longer shown afterwards, the flag stays up and onHomeAppResumed continues the
        // work.
        page.waitingForAllFilesAccess = true;
        m_storage.requestAllFilesAccess();
        if (!page.isShown())
            return;
        page.waitingForAllFilesAccess = false;
    }
    setupAndroidPublicStorage(page);
}

void AndroidPublicStorage::setupAndroidPublicStorage(PublicStoragePage &page)
{
    // A setup already under way (the resume hook and the end of the access request can both
    // start one) settles it for both.
    if (currentOs() != Os::Android || m_done || m_running)
        return;
    if (!needsPublicStorageMigration()) {
        m_done = true;
        return;
    }
    m_running = true;
    const bool ok = trySetupAndroidPublicNotesRoot();
    // Set on failure too: a folder that could not be prepared is not tried again in this run, and
    // the user gets the reminder instead.
    m_done = true;
    m_running = false;
    if (!page.isShown())
        return;
    if (ok)
        rebindAfterPublicStorage();
    else
        showStorageReminder(page);
}

void AndroidPublicStorage::onHomeAppResumed(PublicStoragePage &page, Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || !page.waitingForAllFilesAccess)
        return;
    // Lowered first so that later resumes do not start the setup again. Whether access was granted
    // is not asked here; the outcome of the setup tells.
    page.waitingForAllFilesAccess = false;
    setupAndroidPublicStorage(page);
}

QFuture<void> AndroidPublicStorage::rebindAfterPublicStorage()
{
    // Without a reopen hook the list reload is skipped as well.
    if (!m_rebind.reopenDatabase)
        co_return;
    const auto fail = [](const QString &error) {
        logLine(QStringLiteral("rebind after Android public storage setup failed: ") + error);
    };
    try {
        // The lists are reloaded only after the reopen has succeeded. Errors from either step end
        // in the log, since the caller drops the returned future.
        co_await inContext(&m_context, m_rebind.reopenDatabase());
        if (m_rebind.reloadHomeLists)
            m_rebind.reloadHomeLists();
    } catch (const std::exception &e) {
        fail(storageErrorText(e));
    } catch (...) {
        fail(QStringLiteral("unknown error"));
    }
}

void AndroidPublicStorage::showStorageReminder(PublicStoragePage &page)
{
    if (!page.isShown())
        return;
    page.showStorageReminder(
        QStringLiteral("存储目录提醒"),
        QStringLiteral("当前数据保存在应用私有目录（/storage/emulated/0/Android/data/<pkg>/files）。卸载程序后该目录会被删除。"
                       "\n\n建议授予外部存储权限，并将笔记保存在 /storage/emulated/0/zelvo_notes 目录下。"),
        QStringLiteral("确认"), 5);
}

void ensureAndroidPublicStorage(ServiceRegistry &registry, PublicStoragePage &page)
{
    if (currentOs() != Os::Android)
        return;
    if (StorageService *storage = registry.tryFind<StorageService>())
        storage->publicStorage().ensureAndroidPublicStorage(page);
}

void setupAndroidPublicStorage(ServiceRegistry &registry, PublicStoragePage &page)
{
    if (currentOs() != Os::Android)
        return;
    if (StorageService *storage = registry.tryFind<StorageService>())
        storage->publicStorage().setupAndroidPublicStorage(page);
}

// Needs no platform test of its own, because setupAndroidPublicStorage makes one.
void onHomeAppResumed(ServiceRegistry &registry, PublicStoragePage &page, Qt::ApplicationState state)
{
    if (StorageService *storage = registry.tryFind<StorageService>())
        storage->publicStorage().onHomeAppResumed(page, state);
}
