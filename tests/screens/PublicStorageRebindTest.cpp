/*
 * Starts the services as on an Android launch with the storage root in a private folder, puts one
 * note into that root's database and the home lists, then lets the public storage step move the
 * root. The same DatabaseService object must then report a path under the public folder, and the
 * home controller must show the new database. The rebind is bound before the move starts, and both
 * effects are polled for up to five seconds, as they may come after the call that causes them has
 * returned.
 */
#include "../core/CfgTestSupport.h"
#include "support/AwaitFuture.h"
#include "support/FakePlatform.h"

#include "core/AndroidPublicStorage.h"
#include "core/AppServices.h"
#include "core/CredentialStore.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "screens/HomeController.h"
#include "screens/PublicStorageRebind.h"
#include "store/DatabaseService.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using P = StoragePermission;
using S = PermissionStatus;

// On Android the first start moves the storage root from the app's private folder to the public
// notes folder; the open database and the home lists must follow it.
TEST(PublicStorageRebind, DatabaseAndHomeListsFollowTheMovedRoot)
{
    ScopedCurrentOs os{Os::Android};
    QTemporaryDir tmp;
    const QString publicFolder = tmp.filePath(QStringLiteral("public/zelvo_notes"));
    ServiceRegistry registry;
    {
        auto dirs = std::make_shared<FakePlatformDirs>();
        dirs->documents = tmp.filePath(QStringLiteral("docs"));
        dirs->external = tmp.filePath(QStringLiteral("private"));
        dirs->executable = tmp.filePath(QStringLiteral("exe"));
        auto permissions = std::make_shared<FakeStoragePermissions>();
        // Both permissions are granted up front, so the move can finish without asking; the page
        // must therefore end with no reminders.
        permissions->statuses = {{P::AllFilesAccess, S::Granted}, {P::Storage, S::Granted}};
        AppServicePorts ports;
        ports.dirs = dirs;
        ports.credentials = std::make_shared<MemoryCredentialStore>();
        ports.storage.permissions = permissions;
        ports.storage.androidPublicNotesFolder = publicFolder;
        initAppServices(registry, ports);
    }
    DatabaseService &database = registry.find<DatabaseService>();
    // Without this check, the wait for the public path below could succeed although nothing had
    // moved.
    ASSERT_FALSE(database.databasePath().startsWith(publicFolder));
    Note note;
    note.title = QStringLiteral("私有目录里的笔记");
    note.notebookId = awaitFuture(database.createNotebook(QStringLiteral("旧笔记本")));
    awaitFuture(database.createNote(note));

    HomeController &home = registry.put(std::make_unique<HomeController>(registry));
    awaitFuture(home.reloadLists());
    // One visible note first, so that an empty list later proves a reload and not a list that was
    // never filled.
    ASSERT_EQ(home.notes.get().size(), 1);
    bindPublicStorageRebind(registry, home);

    FakePublicStoragePage page;
    ensureAndroidPublicStorage(registry, page);
    ASSERT_TRUE(registry.find<StorageService>().publicStorage().publicStorageDone());
    EXPECT_TRUE(QTest::qWaitFor([&] { return database.databasePath().startsWith(publicFolder); }, 5000))
        << database.databasePath().toStdString();
    // The new root's database is a fresh one: the lists show it, not the old root's note.
    EXPECT_TRUE(QTest::qWaitFor([&] { return home.notes.get().isEmpty(); }, 5000));
    const QList<Notebook> notebooks = awaitFuture(database.getNotebooks());
    for (const Notebook &notebook : notebooks)
        EXPECT_NE(notebook.title, QStringLiteral("旧笔记本"));
    EXPECT_TRUE(page.reminders.isEmpty());
    // The page is declared after the registry and would be destroyed before it, so the registry is
    // emptied while the page still exists.
    registry.clear();
}

} // namespace
