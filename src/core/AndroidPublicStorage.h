#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class PublicStoragePage;
class ServiceRegistry;
class StorageService;

// ---- Android path tests ----

// Starts with "/storage/emulated/0/", "/sdcard/" or "/storage/".
bool isAndroidPublicPath(const QString &path);
// Shared storage outside the application's private folders; "\" is read as "/".
bool isPublicStoragePath(const std::optional<QString> &path);

// The move of the storage root to the Android public notes folder when the data still lives in
// the application's private directory, driven by the home page; settled once per run. Nothing
// happens on other platforms. UI thread.
class AndroidPublicStorage
{
public:
    // What runs after the storage root moved: reopen the database, then reload the home lists.
    // An empty reopenDatabase means no database service is there.
    struct RebindHooks
    {
        std::function<QFuture<void>()> reopenDatabase;
        std::function<void()> reloadHomeLists;
    };

    AndroidPublicStorage(StorageService &storage, QString publicNotesFolder);

    bool needsPublicStorageMigration() const;
    // Prepares the public notes folder and makes it the storage root; false (logged) when it
    // cannot be used.
    bool trySetupAndroidPublicNotesRoot();

    void setRebindHooks(RebindHooks hooks) { m_rebind = std::move(hooks); }
    // Set once the move was settled in this run.
    bool publicStorageDone() const { return m_done; }

    // Asks for all-files access first when needed, then sets up.
    void ensureAndroidPublicStorage(PublicStoragePage &page);
    void setupAndroidPublicStorage(PublicStoragePage &page);
    // Runs the setup again when the application resumed while the page waited for access.
    void onHomeAppResumed(PublicStoragePage &page, Qt::ApplicationState state);

private:
    QFuture<void> rebindAfterPublicStorage();
    void showStorageReminder(PublicStoragePage &page);

    StorageService &m_storage;
    QString m_folder;
    RebindHooks m_rebind;
    QObject m_context; // the rebind's continuations end with the service
    bool m_done = false;
    bool m_running = false;
};

// The steps for the registered storage service; nothing without one, or on other platforms.
void ensureAndroidPublicStorage(ServiceRegistry &registry, PublicStoragePage &page);
void setupAndroidPublicStorage(ServiceRegistry &registry, PublicStoragePage &page);
void onHomeAppResumed(ServiceRegistry &registry, PublicStoragePage &page, Qt::ApplicationState state);
