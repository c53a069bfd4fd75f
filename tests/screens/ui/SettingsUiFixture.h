/*
 * Drives the settings page through real widgets, mouse clicks and key events. SetUp makes the
 * credential store and the services, startApp builds and shows the root window on them,
 * openSettings clicks through to the page and openSection opens one part of it; each step relies
 * on what the one before it made, so a test calls them in that order. The ports given to the
 * controller and the page report into the public fields, where a test can read the URLs asked for,
 * count the app info reads or hold them back.
 */
#pragma once

#include "HomeUiFixture.h"
#include "screens/SettingsTestSupport.h"

#include "core/Async.h"
#include "core/platform/KeychainCredentialStore.h"
#include "core/ui/BottomBar.h"
#include "screens/SettingsController.h"
#include "screens/ui/SettingsAccordionEntry.h"
#include "screens/ui/SettingsPage.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRandomGenerator>
#include <QUuid>

// The home page and the settings page in the root window as main builds them, over the real
// services (sync included), the real cfg.json and the session's keyring.
class SettingsUiFixture : public HomeUiFixture
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The random part of the name keeps the keyring entries of one test apart from those of
        // another test or run.
        credentials = std::make_shared<KeychainCredentialStore>(
            QStringLiteral("zelvo_notes_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        services = std::make_unique<SettingsTestServices>(registry, tmp.path(), credentials);
        setToastAnimationDuration(std::chrono::milliseconds(1));
        // The duration is static, so it applies to the whole process; zero spares the tests a wait
        // for sections to unfold.
        SettingsAccordionEntry::setAnimationDuration(std::chrono::milliseconds(0));
    }

    void TearDown() override
    {
        HomeUiFixture::TearDown();
        // The static value outlives this fixture, so it is put back for the tests that follow in
        // the same process.
        SettingsAccordionEntry::setAnimationDuration(std::chrono::milliseconds(200));
    }

    // The root window on the home page, at the given size.
    void startApp(int width = 1280, int height = 800)
    {
        InitialBinding binding;
        binding.registerHomeController = [](ServiceRegistry &r) {
            r.put<HomeController>(std::make_unique<HomeController>(r));
        };
        binding.registerSettingsController = [this](ServiceRegistry &r) {
            SettingsController::Ports ports;
            ports.picker = services->picker;
            ports.toast = [this](const QString &title, const QString &message) { showToast(root.get(), title, message); };
            ports.appInfo = [this]() -> QFuture<AppInfo> {
                ++appInfoReads;
                // The read is counted before this check, so a held read counts too. While
                // holdAppInfo is set, the caller gets a future that stays pending until the test
                // completes heldAppInfo.
                if (holdAppInfo)
                    return heldAppInfo.future();
                return readyFuture(builtAppInfo());
            };
            r.put(std::make_unique<SettingsController>(r, std::move(ports)));
        };
        root = std::make_unique<RootApp>(registry, binding);
        registerHomePage(*root);
        SettingsPage::Parts parts;
        parts.openUrl = [this](const QUrl &url) {
            // The URL is recorded even when browserAvailable is false, so a test of the failing
            // case can still see what was asked for.
            openedUrls.append(url);
            return browserAvailable;
        };
        registerSettingsPage(*root, parts);
        root->resize(width, height);
        root->start();
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        // The window is exposed before the notebooks have loaded; waiting for the first one lets
        // tests start from a filled home page. A failed ASSERT leaves only this function, not the
        // calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().notebooks.get().isEmpty(); }, 10000));
        settle();
    }

    SettingsController &settings() { return registry.find<SettingsController>(); }

    // Opens the settings page from the home bottom bar, as a person does.
    SettingsPage *openSettings()
    {
        BottomBarItemView *item = nullptr;
        for (BottomBarItemView *view : root->findChildren<BottomBarItemView *>()) {
            for (QLabel *label : view->findChildren<QLabel *>()) {
                // Visibility is checked as well as the text, so a hidden bar item with the same
                // label is not clicked.
                if (view->isVisible() && label->text() == QStringLiteral("设置"))
                    item = view;
            }
        }
        // ASSERT needs a void function, so a missing item is reported with EXPECT and the click is
        // skipped.
        EXPECT_NE(item, nullptr);
        if (item)
            QTest::mouseClick(item, Qt::LeftButton);
        settle();
        return settingsPage();
    }

    // Null before startApp and whenever another page is on top.
    SettingsPage *settingsPage() const { return root ? qobject_cast<SettingsPage *>(root->currentPage()) : nullptr; }

    // Opens the section (when it is not open) and gives its content.
    template <typename T>
    T *openSection(int index)
    {
        SettingsPage *page = settingsPage();
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        if (page->openIndex() != index)
            QTest::mouseClick(page->entry(index)->header(), Qt::LeftButton);
        settle();
        // Null when the section's content is not a T, so a wrong index or type shows up as a null
        // pointer.
        return qobject_cast<T *>(page->sectionContent(index));
    }

    void leaveSettings()
    {
        root->popRoute();
        // Objects waiting in deleteLater are destroyed here and now; plain event processing in a
        // test may leave them alive until control returns to an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    // Key by key; characters without a key of their own arrive as key events carrying the text.
    static void typeInto(QWidget *field, const QString &text)
    {
        field->setFocus();
        for (const QChar c : text) {
            // Works on UTF-16 units: "a设" gives one keyClick for "a", then a press and a release
            // carrying "设". A character outside the basic plane arrives as two such pairs, one for
            // each surrogate.
            if (c.unicode() < 0x80) {
                QTest::keyClick(field, c.toLatin1());
            } else {
                QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    std::shared_ptr<CredentialStore> credentials;
    std::unique_ptr<SettingsTestServices> services;
    QList<QUrl> openedUrls;
    bool browserAvailable = true;
    int appInfoReads = 0;
    bool holdAppInfo = false;
    // One promise serves all held reads, so completing it answers them together.
    QPromise<AppInfo> heldAppInfo;
};
