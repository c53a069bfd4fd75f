/*
 * Gives home screen tests a full set of services over a temporary folder, a real controller and a
 * root window, with helpers for data, dialogs and toasts. SetUp prepares the services only; a test
 * then adds its data and calls startHome, which builds the window and waits for the first lists.
 * TearDown removes the window while the services still exist. Most window helpers expect startHome
 * to have run.
 */
#pragma once

#include "core/AppServices.h"
#include "core/CredentialStore.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/ui/DraggableDialog.h"
#include "core/ui/RootApp.h"
#include "core/ui/Toast.h"
#include "screens/HomeController.h"
#include "screens/ui/FormDialog.h"
#include "screens/ui/HomePage.h"
#include "store/DatabaseService.h"
#include "support/AwaitFuture.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QFuture>
#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Secrets in memory; the home screen never reads them.
class InMemoryCredentials : public CredentialStore
{
public:
    // A missing key gives nullopt, which callers can tell from a stored empty secret.
    std::optional<QString> read(const QString &key) override
    {
        auto it = m_secrets.constFind(key);
        return it == m_secrets.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void write(const QString &key, const QString &secret) override { m_secrets.insert(key, secret); }
    void remove(const QString &key) override { m_secrets.remove(key); }

private:
    QHash<QString, QString> m_secrets;
};

// The real services over a temporary storage root, the real home controller and the root
// window showing the home page.
class HomeUiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Both folders lie under the temporary one, so the tests do not touch the user's own
        // files.
        auto dirs = std::make_shared<FakePlatformDirs>();
        dirs->documents = tmp.path() + QStringLiteral("/docs");
        dirs->executable = tmp.path() + QStringLiteral("/exe");
        AppServicePorts ports;
        ports.dirs = dirs;
        ports.credentials = std::make_shared<InMemoryCredentials>();
        ports.storage.permissions = std::make_shared<FakeStoragePermissions>();
        initAppServices(registry, ports);
        // Keeps toast animations from adding to the waits of the tests.
        setToastAnimationDuration(std::chrono::milliseconds(1));
    }

    void TearDown() override
    {
        // Dialogs are ended while their window is still there, then the window goes. The last call
        // runs deleteLater requests that no event loop would handle between tests.
        closeDialogs();
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    DatabaseService &db() { return registry.find<DatabaseService>(); }
    HomeController &controller() { return registry.find<HomeController>(); }
    // Null before startHome and also while another route, such as settings, is current.
    HomePage *page() const { return root ? qobject_cast<HomePage *>(root->currentPage()) : nullptr; }
    HomePage *homePage() const
    {
        // Searches the whole window, so the result does not depend on which page is current.
        return root ? root->findChild<HomePage *>() : nullptr;
    }

    // Builds the root window at the given size and waits for the first lists.
    void startHome(int width = 1280, int height = 800)
    {
        InitialBinding binding;
        // The controller is made through this callback and owned by the registry, which is where
        // controller() looks it up.
        binding.registerHomeController = [](ServiceRegistry &r) {
            r.put<HomeController>(std::make_unique<HomeController>(r));
        };
        root = std::make_unique<RootApp>(registry, binding);
        // The page has to be registered before start, which shows the first route.
        registerHomePage(*root);
        root->resize(width, height);
        root->start();
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        ASSERT_NE(page(), nullptr);
        // An empty list means the first load has not arrived. A failed ASSERT here ends only
        // startHome, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().notebooks.get().isEmpty(); }, 10000));
        settle();
    }

    void resizeRoot(int width, int height = 800)
    {
        root->resize(width, height);
        // The layout may settle after resize returns. The home page must be the current one, since
        // page() is used without a null check.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page()->width() == width; }, 2000));
        settle();
    }

    // Lets queued work and pending store jobs run.
    static void settle(int ms = 30) { QTest::qWait(ms); }

    // Waits until the notebook is stored but does not refresh the controller; add it before
    // startHome or call reload afterwards.
    QString addNotebook(const QString &title) { return awaitFuture(db().createNotebook(title)); }

    // The title doubles as content, and one time serves for both creation and update, so sorting
    // by updatedAt follows the argument.
    QString addNote(const QString &notebookId, const QString &title, const QStringList &tags = {}, qint64 at = 1000)
    {
        Note note;
        note.title = title;
        note.content = title;
        note.notebookId = notebookId;
        note.createdAt = at;
        note.updatedAt = at;
        const QString id = awaitFuture(db().createNote(note));
        if (!tags.isEmpty())
            awaitFuture(db().setNoteTags(id, tags));
        return id;
    }

    void reload() { awaitFuture(controller().reloadLists()); settle(); }

    // Looks in the controller's loaded tags, not in the store, so the lists must be loaded; an
    // unknown name gives an empty string.
    QString tagId(const QString &name)
    {
        for (const Tag &tag : controller().tags.get()) {
            if (tag.name == name)
                return tag.id;
        }
        return {};
    }

    // The dialog open over the window, or null.
    FormDialog *openDialog() const
    {
        if (!root)
            return nullptr;
        // A finished dialog can remain a child of the window for a while, so those are skipped, as
        // are dialogs whose content is not a FormDialog.
        for (DraggableDialog *dialog : root->findChildren<DraggableDialog *>()) {
            if (!dialog->isDone())
                if (auto *form = qobject_cast<FormDialog *>(dialog->content()))
                    return form;
        }
        return nullptr;
    }

    QPushButton *dialogButton(const char *name) const
    {
        FormDialog *dialog = openDialog();
        // Null both when no dialog is open and when it has no button of that object name.
        return dialog ? dialog->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }

    // Presses a button of the open dialog and lets its result run.
    void pressDialogButton(const char *name)
    {
        QPushButton *button = dialogButton(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        settle();
    }

    // A tap on the dimmed barrier outside the dialog.
    void tapBarrier()
    {
        // Keeps the last visible barrier found, as hidden ones may still be in the window.
        AppDialogBarrier *barrier = nullptr;
        for (AppDialogBarrier *b : root->findChildren<AppDialogBarrier *>()) {
            if (b->isVisible())
                barrier = b;
        }
        ASSERT_NE(barrier, nullptr);
        // A point near the corner, since the centre would be covered by the dialog.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
        settle();
    }

    void closeDialogs()
    {
        if (!root)
            return;
        // findChildren returns a list of its own, so ending a dialog does not disturb the loop.
        for (DraggableDialog *dialog : root->findChildren<DraggableDialog *>())
            dialog->done();
        settle(5);
    }

    QList<ToastWidget *> shownToasts() const
    {
        QList<ToastWidget *> shown;
        if (root) {
            for (ToastWidget *toast : root->findChildren<ToastWidget *>())
                shown.append(toast);
        }
        return shown;
    }

    bool toastShown(const QString &title, const QString &message) const
    {
        for (ToastWidget *toast : shownToasts()) {
            if (toast->title() == title && toast->message() == message)
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order: the window, then the services, and last the folder
    // they keep their files in. Keep this order.
    QTemporaryDir tmp;
    ServiceRegistry registry;
    std::unique_ptr<RootApp> root;
};
