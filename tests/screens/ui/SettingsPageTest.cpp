/*
 * Drives the settings page in the running app window with clicks, keys and wheel events, and
 * checks both the widgets and the services behind them, such as configuration, keyring, sync,
 * import and storage. Tests prepare data and fakes, then call startApp(), openSettings() and
 * openSection() with the section's position on the page. Sections are built when first opened, so
 * what is set before that moment shapes them. Much of the work ends asynchronously, so results are
 * read after settle() or a wait on a running flag. The parameterised suites repeat one set of
 * steps per platform, address or setting, and the widgets must agree with the service each time.
 */
#include "SettingsUiFixture.h"

#include "core/ConfigService.h"
#include "core/FontSettingsService.h"
#include "core/Os.h"
#include "core/StorageService.h"
#include "screens/ui/AboutSection.h"
#include "screens/ui/AppearanceSection.h"
#include "screens/ui/BackgroundColorPicker.h"
#include "screens/ui/ExportSection.h"
#include "screens/ui/FullSyncConfirmDialog.h"
#include "screens/ui/ImportSection.h"
#include "screens/ui/SettingsLicencePage.h"
#include "screens/ui/SettingsLogField.h"
#include "screens/ui/SettingsNotebookBox.h"
#include "screens/ui/StorageSection.h"
#include "screens/ui/SyncSection.h"
#include "support/SyncPeer.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSlider>
#include <QToolButton>

namespace {

// Base of the parameterised suites below as well. The section numbers used throughout are
// positions on the page: 0 sync, 1 storage, 2 appearance, 3 import, 4 export and 5 about.
class SettingsPageTest : public SettingsUiFixture
{
public:
    SyncSection *syncSection() { return openSection<SyncSection>(0); }

    // Titles without their texts, for checks that a kind of message did or did not appear;
    // toastShown() compares the text too.
    QList<QString> toastTitles() const
    {
        QList<QString> titles;
        for (ToastWidget *toast : shownToasts())
            titles.append(toast->title());
        return titles;
    }

    // The part after the last newline: the whole text if it has none, and an empty string if it
    // ends in one.
    static QString lastLine(const QString &text) { return text.section(u'\n', -1); }
};

TEST_F(SettingsPageTest, OpensFromTheHomeBarWithTheSyncSectionAndKeepsAtMostOneSectionOpen)
{
    startApp();
    SettingsPage *page = openSettings();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(root->currentRoute(), Routes::settings);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("设置"));
    // In page order. The loop below indexes this list up to sectionCount, so a new section needs
    // its title here as well.
    const QStringList titles = {QStringLiteral("同步服务器"), QStringLiteral("存储目录"), QStringLiteral("字体颜色"),
                                QStringLiteral("导入数据"), QStringLiteral("导出数据"), QStringLiteral("发布说明")};
    for (int i = 0; i < SettingsPage::sectionCount; ++i)
        EXPECT_EQ(page->entry(i)->title(), titles[i]);
    EXPECT_EQ(page->openIndex(), 0);
    EXPECT_NE(qobject_cast<SyncSection *>(page->sectionContent(0)), nullptr);
    // Not opened yet, hence not built: the content stays null until the first opening.
    EXPECT_EQ(page->sectionContent(1), nullptr);

    // Collects the open entries one by one, because openIndex() holds a single number and could
    // not reveal two open at once.
    const auto openEntries = [&] {
        QList<int> open;
        for (int i = 0; i < SettingsPage::sectionCount; ++i) {
            if (page->entry(i)->isOpen())
                open.append(i);
        }
        return open;
    };
    // Section 0 is open at the start, so a click on its header closes it and leaves none open,
    // which is reported as -1.
    QTest::mouseClick(page->entry(0)->header(), Qt::LeftButton);
    EXPECT_EQ(page->openIndex(), -1);
    EXPECT_TRUE(openEntries().isEmpty());
    QTest::mouseClick(page->entry(2)->header(), Qt::LeftButton);
    // Opening 4 has to close 2, which was opened just before.
    QTest::mouseClick(page->entry(4)->header(), Qt::LeftButton);
    EXPECT_EQ(page->openIndex(), 4);
    EXPECT_EQ(openEntries(), QList<int>({4}));
    EXPECT_NE(qobject_cast<AppearanceSection *>(page->sectionContent(2)), nullptr);  // built once, kept

    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("backButton")), Qt::LeftButton);
    // Objects given to deleteLater() otherwise wait for the event loop. Flushing them now destroys
    // such leftovers of the closed page before a new one is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root->currentRoute(), Routes::home);
    page = openSettings();
    ASSERT_NE(page, nullptr);
    // The page was left with section 4 open, yet a new page starts with the first section again.
    EXPECT_EQ(page->openIndex(), 0);
}

// What the sections must show on one system. Each flag tells whether a widget exists at all; the
// section's accessor returns null for one that is not there.
struct PlatformCase
{
    const char *name;
    Os os;
    bool advice;
    bool sandboxNote;
    bool chooseButton;
    bool permissionButton;
};

// GoogleTest finds this overload through the argument's type and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const PlatformCase &c, std::ostream *os) { *os << c.name; }

class SettingsPlatformTest : public SettingsPageTest, public ::testing::WithParamInterface<PlatformCase>
{
};

TEST_P(SettingsPlatformTest, SectionsShowThePlatformsTextsAndButtons)
{
    const PlatformCase &c = GetParam();
    startApp();
    openSettings();
    // Overridden once the page is open but before sections 1, 3 and 4 are, and those read the
    // system as they are built. Opening one of them earlier would give it the look of the machine
    // running the test.
    const ScopedCurrentOs os(c.os);
    auto *storage = openSection<StorageSection>(1);
    ASSERT_NE(storage, nullptr);
    // The expected line comes from the section's own formatter, so this checks which folder is
    // shown and not the wording.
    EXPECT_EQ(storage->rootLabel()->text(), StorageSection::rootLine(services->storage().currentBaseValue()));
    // Comparing presence with the flag checks both directions: missing where it is needed and
    // present where it is not.
    EXPECT_EQ(storage->adviceBox() != nullptr, c.advice);
    if (c.advice) {
        EXPECT_EQ(storage->adviceBox()->findChild<QLabel *>()->text(),
                  QStringLiteral("把笔记保存在外部存储目录（/storage/emulated/0/zelvo_notes）才能确保笔记的安全性"));
    }
    EXPECT_EQ(storage->sandboxNote() != nullptr, c.sandboxNote);
    EXPECT_EQ(storage->chooseButton() != nullptr, c.chooseButton);
    if (c.chooseButton) {
        EXPECT_EQ(storage->chooseButton()->text(), QStringLiteral("选择目录"));
    }
    EXPECT_EQ(storage->permissionButton() != nullptr, c.permissionButton);

    const bool ios = c.os == Os::iOS;
    auto *import = openSection<ImportSection>(3);
    ASSERT_NE(import, nullptr);
    // The hint for iOS is a suffix of the description, so the same check also proves that it is
    // absent on the other systems.
    EXPECT_EQ(import->description()->text().endsWith(QStringLiteral(" iOS 请通过系统「文件」选择文件夹。")), ios);
    EXPECT_EQ(import->folderLabel()->text(), QStringLiteral("未选择目录"));
    EXPECT_EQ(import->strategyBox()->currentText(), QStringLiteral("重名跳过"));
    auto *exporter = openSection<ExportSection>(4);
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->description()->text().endsWith(QStringLiteral(" iOS 请通过系统「文件」选择目标文件夹。")), ios);
    EXPECT_EQ(exporter->folderLabel()->text(), QStringLiteral("未选择目标文件夹"));
}

// Android alone has the advice and the permission button; iOS alone has the sandbox note and lacks
// the choose button. The three desktop systems expect the same. The last argument turns the name
// into part of the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Platforms, SettingsPlatformTest,
                         ::testing::Values(PlatformCase{"Android", Os::Android, true, false, true, true},
                                           PlatformCase{"iOS", Os::iOS, false, true, false, false},
                                           PlatformCase{"Linux", Os::Linux, false, false, true, false},
                                           PlatformCase{"Windows", Os::Windows, false, false, true, false},
                                           PlatformCase{"macOS", Os::macOS, false, false, true, false}),
                         [](const ::testing::TestParamInfo<PlatformCase> &info) { return std::string(info.param.name); });

// One pair of texts for the confirmation and whether they count as the same address.
struct ConfirmCase
{
    const char *name;
    QString address;  // typed into the section's address field
    QString typed;    // typed into the confirmation field
    bool enabled;
};

void PrintTo(const ConfirmCase &c, std::ostream *os) { *os << c.name; }

class FullSyncConfirmTest : public SettingsPageTest, public ::testing::WithParamInterface<ConfirmCase>
{
};

TEST_P(FullSyncConfirmTest, StartIsEnabledOnlyForTheSameAddress)
{
    const ConfirmCase &c = GetParam();
    startApp();
    openSettings();
    SyncSection *section = syncSection();
    ASSERT_NE(section, nullptr);
    // Set without pressing Enter, so the dialog has to take the address from the field and not
    // from a saved setting.
    section->inspect().addressField()->setText(c.address);
    QTest::mouseClick(section->inspect().fullButton(), Qt::LeftButton);
    settle();
    auto *dialog = qobject_cast<FullSyncConfirmDialog *>(openDialog());
    ASSERT_NE(dialog, nullptr);
    // The same value in all four cases: blanks around the address and slashes at its end are
    // dropped before the dialog shows it.
    EXPECT_EQ(dialog->address(), QStringLiteral("http://192.168.1.5:5000"));
    // Nothing has been typed yet, and an empty confirmation must not allow the start.
    EXPECT_FALSE(dialog->startButton()->isEnabled());
    typeInto(dialog->confirmField(), c.typed);
    EXPECT_EQ(dialog->startButton()->isEnabled(), c.enabled);
    // Cancelled in the enabled cases too. The checks below then show that opening and filling in
    // the dialog starts no run and logs nothing.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_FALSE(services->sync().running().get());
    EXPECT_TRUE(services->sync().log().isEmpty());
}

// Blanks and closing slashes are ignored on both sides, but letter case counts, and a mere
// beginning such as port 500 for 5000 is refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, FullSyncConfirmTest,
    ::testing::Values(
        ConfirmCase{"Same", QStringLiteral("http://192.168.1.5:5000"), QStringLiteral("http://192.168.1.5:5000"), true},
        ConfirmCase{"BlanksAndSlashesDropped", QStringLiteral("  http://192.168.1.5:5000/// "),
                    QStringLiteral("http://192.168.1.5:5000/"), true},
        ConfirmCase{"LetterCaseDiffers", QStringLiteral("http://192.168.1.5:5000"), QStringLiteral("HTTP://192.168.1.5:5000"),
                    false},
        ConfirmCase{"Prefix", QStringLiteral("http://192.168.1.5:5000"), QStringLiteral("http://192.168.1.5:500"), false}),
    [](const ::testing::TestParamInfo<ConfirmCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsPageTest, FullSyncWithAnEmptyFieldAsksForTheAddressWithoutADialog)
{
    // A saved address exists, so the message below proves that the section goes by its empty field
    // and does not fall back to the saved one.
    services->sync().setServerUrl(QStringLiteral("http://192.168.1.5:5000"));
    startApp();
    openSettings();
    SyncSection *section = syncSection();
    section->inspect().addressField()->clear();
    QTest::mouseClick(section->inspect().fullButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(toastShown(QStringLiteral("需要配置"), QStringLiteral("请先填写同步服务器地址")));
}

// A run started from the section against the loopback peer: the buttons follow it, the log and
// the status show its end, and the settings were saved first (the password in the keyring).
TEST_F(SettingsPageTest, SyncRunFromTheSectionAgainstTheTestPeer)
{
    SyncPeer peer;
    ASSERT_TRUE(peer.start());
    peer.setPassword(QStringLiteral("口令-42"));
    // Gives the run something to send; the peer's folders table is checked for it at the end.
    addNotebook(QStringLiteral("随身"));
    startApp();
    openSettings();
    SyncSection *section = syncSection();
    ASSERT_NE(section, nullptr);
    // The two extra slashes must be gone from the saved address, which is compared with the plain
    // base URL after the run.
    typeInto(section->inspect().addressField(), peer.baseUrl() + QStringLiteral("//"));
    typeInto(section->passwordField(), QStringLiteral("口令-42"));
    // Enter saves the section. The exact list below allows one toast in total, not one for each
    // changed field.
    QTest::keyClick(section->passwordField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(toastTitles(), QList<QString>({QStringLiteral("已保存")}));
    EXPECT_TRUE(toastShown(QStringLiteral("已保存"), QStringLiteral("同步配置已更新")));
    EXPECT_EQ(credentials->read(QString::fromLatin1(ConfigService::syncPasswordKey)), QStringLiteral("口令-42"));
    // The password belongs in the keyring, so the file on disk must not contain it in plain text.
    EXPECT_FALSE(services->cfgOnDisk().contains("口令-42"));

    // Taken before the run, so that the wait below can tell a new refresh of the log from earlier
    // ones.
    const int refreshes = section->inspect().refreshCount();
    QTest::mouseClick(section->inspect().incrementalButton(), Qt::LeftButton);
    // Read straight after the click without running the event loop, so the running state must be
    // set and shown within the click. A wait here could miss it, as a run against a local peer may
    // end quickly.
    EXPECT_TRUE(services->sync().running().get());
    EXPECT_EQ(section->inspect().incrementalButton()->text(), QStringLiteral("同步中..."));
    EXPECT_FALSE(section->inspect().incrementalButton()->isEnabled());
    EXPECT_FALSE(section->inspect().fullButton()->isEnabled());
    EXPECT_FALSE(section->saveButton()->isEnabled());
    EXPECT_TRUE(section->inspect().stopButton()->isVisible());
    EXPECT_EQ(section->logField()->label()->text(), QStringLiteral("同步中..."));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->sync().running().get(); }, 20000));
    EXPECT_EQ(services->sync().status().get(), SyncStatus::success);
    EXPECT_TRUE(services->sync().log().lines().first().startsWith(QStringLiteral("--- 增量同步开始")));
    EXPECT_EQ(services->sync().serverUrl().get(), peer.baseUrl());
    EXPECT_FALSE(peer.rows(QStringLiteral("folders")).isEmpty());
    // The view follows the service's log with a delay. The run may therefore be over while its
    // last line is still missing on screen, so this waits for a new refresh and for equal last
    // lines.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return section->inspect().refreshCount() > refreshes
            && lastLine(section->logField()->field()->toPlainText()) == services->sync().log().lines().last();
    }, 10000));
    EXPECT_EQ(section->inspect().incrementalButton()->text(), QStringLiteral("增量同步"));
    EXPECT_TRUE(section->inspect().incrementalButton()->isEnabled());
    EXPECT_FALSE(section->inspect().stopButton()->isVisible());
    EXPECT_EQ(section->logField()->label()->text(),
              QStringLiteral("同步日志（最多 500 行，含同步结果与上次同步时间，可编辑/复制）"));
    // The run's end must not bring up the failure toast either; the status alone would not show
    // that.
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("同步失败")));
}

TEST_F(SettingsPageTest, LogViewShowsTheNewest500LinesInOneRefreshPerBurst)
{
    startApp();
    openSettings();
    SyncSection *section = syncSection();
    ASSERT_NE(section, nullptr);
    // The log field can be edited. This text must be gone after the next refresh, which the exact
    // line count below confirms.
    section->logField()->field()->setPlainText(QStringLiteral("typed by the user"));
    const int before = section->inspect().refreshCount();
    // The loop does not return to the event loop, so all 2000 lines count as one burst and may
    // cause a single refresh.
    for (int i = 1; i <= 2000; ++i)
        services->sync().appendLog(QStringLiteral("第 %1 行").arg(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->inspect().refreshCount() > before; }, 10000));
    // Gives a surplus second refresh the chance to happen before the count is compared.
    settle();
    EXPECT_EQ(section->inspect().refreshCount(), before + 1);
    const QStringList shown = section->logField()->field()->toPlainText().split(u'\n');
    ASSERT_EQ(shown.size(), SyncSection::shownLineCount);
    // With the newest 500 of 2000 lines kept, the first one shown is 2000 - 500 + 1 = 1501.
    EXPECT_EQ(shown.first(), QStringLiteral("第 1501 行"));
    EXPECT_EQ(shown.last(), QStringLiteral("第 2000 行"));
    QScrollBar *bar = section->logField()->field()->verticalScrollBar();
    // After the refresh the view stands at its end, where the newest line is.
    EXPECT_EQ(bar->value(), bar->maximum());
}

// A setting whose write fails (cfg.json cannot be written) keeps the old value in the service,
// in cfg.json's copy in memory, in the keyring and on screen, with "存储错误" and no saved note.
struct FailedSaveCase
{
    const char *name;
    // Makes the change through the widgets once writing is blocked; check then compares the
    // service, the stored setting and the widget. Both get the fixture as an argument because the
    // table is built outside of any test.
    std::function<void(SettingsUiFixture &)> act;
    std::function<void(SettingsUiFixture &)> check;
};

void PrintTo(const FailedSaveCase &c, std::ostream *os) { *os << c.name; }

class FailedSaveTest : public SettingsPageTest, public ::testing::WithParamInterface<FailedSaveCase>
{
};

TEST_P(FailedSaveTest, KeepsTheOldValue)
{
    // Saved while writing still works, to give the address and password cases an old value to
    // keep.
    services->sync().setServerUrl(QStringLiteral("http://192.168.1.5:5000"));
    services->sync().setPassword(QStringLiteral("旧口令"));
    startApp();
    openSettings();
    // Comes after the page is open and before the change, so that the change is the write that
    // fails.
    services->blockConfigWrites();
    GetParam().act(*this);
    settle();
    EXPECT_TRUE(toastTitles().contains(QStringLiteral("存储错误")));
    // A failed save must not be announced as a success next to the error.
    EXPECT_FALSE(toastTitles().contains(QStringLiteral("已保存")));
    GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FailedSaveTest,
    ::testing::Values(
        FailedSaveCase{"ServerAddress",
                       [](SettingsUiFixture &t) {
                           auto *s = t.openSection<SyncSection>(0);
                           // Without the selection the new address would be typed into the old
                           // one.
                           s->inspect().addressField()->selectAll();
                           SettingsUiFixture::typeInto(s->inspect().addressField(), QStringLiteral("http://10.0.0.9:5000"));
                           QTest::keyClick(s->inspect().addressField(), Qt::Key_Return);
                       },
                       [](SettingsUiFixture &t) {
                           EXPECT_EQ(t.services->sync().serverUrl().get(), QStringLiteral("http://192.168.1.5:5000"));
                           EXPECT_EQ(t.services->config().readSyncServerUrlSetting(), QStringLiteral("http://192.168.1.5:5000"));
                           EXPECT_EQ(t.openSection<SyncSection>(0)->inspect().addressField()->text(), QStringLiteral("http://192.168.1.5:5000"));
                       }},
        FailedSaveCase{"Password",
                       [](SettingsUiFixture &t) {
                           auto *s = t.openSection<SyncSection>(0);
                           // Clearing the field commits nothing by itself; the Enter below
                           // triggers the save.
                           s->passwordField()->clear();
                           SettingsUiFixture::typeInto(s->passwordField(), QStringLiteral("新口令"));
                           QTest::keyClick(s->passwordField(), Qt::Key_Return);
                       },
                       [](SettingsUiFixture &t) {
                           EXPECT_EQ(t.services->sync().password().get(), QStringLiteral("旧口令"));
                           // The keyring is separate from cfg.json, so the failed write must not
                           // leave the new password behind there while the rest keeps the old one.
                           EXPECT_EQ(t.credentials->read(QString::fromLatin1(ConfigService::syncPasswordKey)),
                                     QStringLiteral("旧口令"));
                           EXPECT_EQ(t.openSection<SyncSection>(0)->passwordField()->text(), QStringLiteral("旧口令"));
                       }},
        FailedSaveCase{"FontFamily",
                       [](SettingsUiFixture &t) {
                           QComboBox *box = t.openSection<AppearanceSection>(2)->fontBox();
                           const int index = box->findData(QStringLiteral("system"));
                           box->setCurrentIndex(index);
                           // Emitted by hand, since setCurrentIndex() does not emit activated();
                           // without it no save would be tried and no error shown.
                           Q_EMIT box->activated(index);
                       },
                       [](SettingsUiFixture &t) {
                           // The test sets no font beforehand, so the old value here is the
                           // default.
                           EXPECT_EQ(t.services->registry.find<FontSettingsService>().fontFamilyId.get(),
                                     QStringLiteral("yahei_consolas"));
                           EXPECT_EQ(t.services->config().readFontFamilySetting(), QStringLiteral("yahei_consolas"));
                           EXPECT_EQ(t.openSection<AppearanceSection>(2)->fontBox()->currentData().toString(),
                                     QStringLiteral("yahei_consolas"));
                       }},
        FailedSaveCase{"FontSize",
                       [](SettingsUiFixture &t) { t.openSection<AppearanceSection>(2)->sizeSlider()->setValue(20); },
                       [](SettingsUiFixture &t) {
                           EXPECT_EQ(t.services->registry.find<FontSettingsService>().fontSize.get(), 16.0);
                           EXPECT_EQ(t.services->config().readFontSizeSetting(), 16.0);
                           // The act moved the slider to 20, so the failed save has to bring it
                           // back to 16.
                           EXPECT_EQ(t.openSection<AppearanceSection>(2)->sizeSlider()->value(), 16);
                       }},
        FailedSaveCase{"ButtonColour",
                       [](SettingsUiFixture &t) {
                           QComboBox *box = t.openSection<AppearanceSection>(2)->buttonColorBox();
                           const int index = box->findData(QStringLiteral("soft"));
                           box->setCurrentIndex(index);
                           Q_EMIT box->activated(index);
                       },
                       [](SettingsUiFixture &t) {
                           EXPECT_EQ(t.services->registry.find<FontSettingsService>().buttonColorId.get(),
                                     QStringLiteral("blue_700"));
                           EXPECT_EQ(t.services->config().readButtonColorSetting(), QStringLiteral("blue_700"));
                           auto *section = t.openSection<AppearanceSection>(2);
                           EXPECT_EQ(section->buttonColorBox()->currentData().toString(), QStringLiteral("blue_700"));
                           // The note announces a saved colour that waits for a restart; nothing
                           // was saved here.
                           EXPECT_FALSE(section->buttonRestartNote()->isVisible());
                       }},
        FailedSaveCase{"BackgroundColour",
                       [](SettingsUiFixture &t) {
                           BackgroundColorPicker *picker = t.openSection<AppearanceSection>(2)->backgroundPicker();
                           // Moving a slider changes the picker alone. The save button is what
                           // tries to write, so the failure happens at the click.
                           picker->slider(0)->setValue(10);
                           QTest::mouseClick(picker->saveButton(), Qt::LeftButton);
                       },
                       [](SettingsUiFixture &t) {
                           EXPECT_EQ(t.services->registry.find<FontSettingsService>().backgroundColor.get(),
                                     defaultBackgroundColor);
                           EXPECT_EQ(t.services->config().readBackgroundColorSetting(), QStringLiteral("#F8F8F8"));
                           BackgroundColorPicker *picker = t.openSection<AppearanceSection>(2)->backgroundPicker();
                           // The picker has to drop the value 10 and show the old colour again,
                           // not the one that could not be saved.
                           EXPECT_EQ(picker->currentColor(), defaultBackgroundColor);
                           EXPECT_FALSE(picker->restartNote()->isVisible());
                       }}),
    [](const ::testing::TestParamInfo<FailedSaveCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsPageTest, ColourChoicesAreSavedWithTheirToastsAndRestartNotes)
{
    startApp();
    openSettings();
    auto *section = openSection<AppearanceSection>(2);
    ASSERT_NE(section, nullptr);
    QComboBox *box = section->buttonColorBox();
    EXPECT_EQ(box->itemText(box->findData(QStringLiteral("blue_500"))), QStringLiteral("blue-500（Bootstrap primary）  #0D6EFD"));
    int index = box->findData(QStringLiteral("soft"));
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    settle();
    EXPECT_TRUE(toastShown(QStringLiteral("已保存"), QStringLiteral("按钮蓝色已写入配置，重启应用后生效")));
    // Shown because the saved colour now differs from the one in use until the restart.
    EXPECT_TRUE(section->buttonRestartNote()->isVisible());
    EXPECT_EQ(section->buttonRestartNote()->text(), QStringLiteral("已保存 soft（后台同款），当前界面仍为 blue-700，重启后生效。"));
    index = box->findData(QStringLiteral("blue_700"));
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    // Choosing the colour in use again leaves nothing to wait for, so the note goes away, here
    // without a settle() in between.
    EXPECT_FALSE(section->buttonRestartNote()->isVisible());

    BackgroundColorPicker *picker = section->backgroundPicker();
    // Commits the first two channels with Enter: 10 is 0A and 171 is AB in the saved colour.
    for (int i = 0; i < 2; ++i) {
        picker->field(i)->selectAll();
        typeInto(picker->field(i), i == 0 ? QStringLiteral("10") : QStringLiteral("171"));
        QTest::keyClick(picker->field(i), Qt::Key_Return);
    }
    // The last one typed but not committed: saving commits it.
    picker->field(2)->selectAll();
    typeInto(picker->field(2), QStringLiteral("999"));
    // The click commits the pending 999, which is limited to 255, or FF. Together the channels
    // give #0AABFF, the value looked for on disk.
    QTest::mouseClick(picker->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(toastShown(QStringLiteral("已保存"), QStringLiteral("背景色已写入配置，重启应用后生效")));
    EXPECT_TRUE(services->cfgOnDisk().contains("#0AABFF"));
    // Asked for again after the save, so that the checks do not depend on the picker still being
    // the same object.
    picker = section->backgroundPicker();
    EXPECT_EQ(picker->saveButton()->text(), QStringLiteral("已与配置一致"));
    // Picker and configuration are equal now, so there is nothing left to save.
    EXPECT_FALSE(picker->saveButton()->isEnabled());
    EXPECT_EQ(picker->restartNote()->text(), QStringLiteral("已保存 #0AABFF，当前界面仍为 #F8F8F8，重启后生效。"));

    QSlider *size = section->sizeSlider();
    size->setValue(20);
    // Unlike the two colours, the font size takes effect at once: the service, the label, the
    // preview and the root window's theme all follow.
    EXPECT_EQ(registry.find<FontSettingsService>().fontSize.get(), 20.0);
    EXPECT_EQ(section->sizeLabel()->text(), QStringLiteral("字号：20"));
    EXPECT_EQ(section->preview()->font().pixelSize(), 20);
    EXPECT_EQ(root->theme().fontSize, 20.0);
}

TEST_F(SettingsPageTest, ChoosingAStorageFolderShowsItsRootAndItsLists)
{
    const QString other = services->path(QStringLiteral("elsewhere"));
    // The fake picker returns this in place of a dialog, so it has to be set before the click.
    services->picker->answer = other;
    startApp();
    openSettings();
    auto *section = openSection<StorageSection>(1);
    ASSERT_NE(section, nullptr);
    QTest::mouseClick(section->chooseButton(), Qt::LeftButton);
    // The change goes on after the click returns; the label and the toast are compared once the
    // flag has fallen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings().isChangingStorage(); }, 10000));
    settle();
    EXPECT_EQ(section->rootLabel()->text(), QStringLiteral("当前存储目录：") + other);
    EXPECT_TRUE(toastShown(QStringLiteral("成功"), QStringLiteral("存储目录已更新，数据库: ") + other
                                                      + QStringLiteral("/database/diary.db")));
    // Also looks at the disk: the label alone would not prove that a database file exists in the
    // new folder.
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/database/diary.db")));
}

// An import outlives the page that started it: the page opened again attaches to it and a second
// start is refused until it ended.
TEST_F(SettingsPageTest, ImportKeepsRunningWhileThePageIsClosedAndReopened)
{
    const QString folder = services->path(QStringLiteral("notes"));
    QDir().mkpath(folder);
    // Two files, matching the two new notes named in the closing log line. Each QFile is closed at
    // the end of its round, so the text is on disk before the import reads it.
    for (const char *name : {"甲", "乙"}) {
        QFile file(folder + u'/' + QString::fromUtf8(name) + QStringLiteral(".md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("正文");
    }
    const QString notebook = addNotebook(QStringLiteral("收件箱"));
    services->picker->answer = folder;
    startApp();
    openSettings();
    auto *section = openSection<ImportSection>(3);
    ASSERT_NE(section, nullptr);
    // The start needs both a notebook and a folder: disabled with neither, still disabled with the
    // notebook alone, enabled once the folder is picked.
    EXPECT_FALSE(section->startButton()->isEnabled());
    QComboBox *notebooks = section->notebookBox();
    const int index = notebooks->findData(notebook);
    notebooks->setCurrentIndex(index);
    Q_EMIT notebooks->activated(index);
    EXPECT_FALSE(section->startButton()->isEnabled());
    QTest::mouseClick(section->pickButton(), Qt::LeftButton);
    // The full path is in the tooltip, so that is what gets compared.
    EXPECT_EQ(section->folderLabel()->toolTip(), folder);
    ASSERT_TRUE(section->startButton()->isEnabled());

    // Taken just before the start and released after the page has been reopened, which keeps the
    // import running during all the checks in between.
    DatabaseGate gate(db());
    QTest::mouseClick(section->startButton(), Qt::LeftButton);
    settle(150);
    EXPECT_EQ(section->startButton()->text(), QStringLiteral("导入中..."));
    EXPECT_FALSE(section->pickButton()->isEnabled());
    leaveSettings();
    // The run belongs to the settings controller and not to the page, so closing the page must not
    // end it.
    ASSERT_TRUE(settings().importRun().isRunning());

    openSettings();
    // The earlier pointer belongs to the closed page and must not be used any more, so the section
    // is fetched again.
    section = openSection<ImportSection>(3);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->startButton()->text(), QStringLiteral("导入中..."));
    EXPECT_FALSE(section->startButton()->isEnabled());
    EXPECT_FALSE(section->notebookBox()->isEnabled());
    // The new section takes its notebook and folder from the run; nothing has been chosen on this
    // page.
    EXPECT_EQ(section->notebookBox()->chosenId(), notebook);
    EXPECT_EQ(section->folderLabel()->toolTip(), folder);
    // The log starts with the run's first lines, though they were written before this section
    // existed.
    EXPECT_TRUE(section->logField()->field()->toPlainText().startsWith(QStringLiteral("开始导入到「收件箱」\n源目录：")));
    // Called directly because the button is disabled. This shows that start() itself refuses a
    // second run and does not rely on the button.
    section->start();
    settle();
    EXPECT_TRUE(toastShown(QStringLiteral("导入进行中"), QStringLiteral("请等待当前导入结束后再开始")));

    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings().importRun().isRunning(); }, 20000));
    settle();
    EXPECT_EQ(section->startButton()->text(), QStringLiteral("开始导入"));
    EXPECT_TRUE(section->startButton()->isEnabled());
    const QString log = section->logField()->field()->toPlainText();
    // The reopened view must match the run's own lines exactly, with none lost or doubled while
    // the page was away.
    EXPECT_EQ(log, settings().importRun().lines().join(u'\n'));
    EXPECT_TRUE(lastLine(log).startsWith(QStringLiteral("—— 导入完成：新建 2 篇")));
}

TEST_F(SettingsPageTest, DeletedNotebookDropsOutOfTheChoice)
{
    const QString notebook = addNotebook(QStringLiteral("将删除"));
    startApp();
    openSettings();
    auto *section = openSection<ExportSection>(4);
    // Sets both choices directly, without the picker, since the start button needs the two of
    // them.
    section->setChosenNotebook(notebook);
    section->setChosenFolder(services->path(QStringLiteral("out")));
    EXPECT_TRUE(section->startButton()->isEnabled());
    // Deleted behind the page's back; reload() then brings the shorter list to the section.
    awaitFuture(db().deleteNotebook(notebook));
    reload();
    settle();
    EXPECT_EQ(section->notebookBox()->chosenId(), std::nullopt);
    // The box must end up with no choice. Moving on to a neighbouring notebook would export one
    // that nobody picked, so the start is disabled although the folder is still set.
    EXPECT_EQ(section->notebookBox()->currentIndex(), -1);
    EXPECT_FALSE(section->startButton()->isEnabled());
}

TEST_F(SettingsPageTest, ImportRowsAreStackedBelow900Pixels)
{
    // One pixel below the limit: 899 is the widest stacked layout and 900 the narrowest with the
    // controls side by side.
    startApp(899);
    openSettings();
    auto *section = openSection<ImportSection>(3);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isStacked());
    EXPECT_EQ(section->findChild<QComboBox *>(QStringLiteral("strategyBox"))->width(), section->startButton()->width());
    root->resize(900, 800);
    // The layout follows the resize event, so the state is polled and not read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !section->isStacked(); }, 2000));
    settle();
    EXPECT_GT(section->strategyBox()->width(), section->startButton()->width());
    // Side by side means on one line; two pixels of difference between the centres are allowed.
    EXPECT_NEAR(section->strategyBox()->geometry().center().y(), section->startButton()->geometry().center().y(), 2);
    root->resize(899, 800);
    // Going back to 899 must stack the rows again, so the limit is the same in both directions.
    EXPECT_TRUE(QTest::qWaitFor([&] { return section->isStacked(); }, 2000));
}

TEST_F(SettingsPageTest, AboutSectionDialogLicencesAndHelp)
{
    startApp();
    openSettings();
    auto *about = openSection<AboutSection>(5);
    ASSERT_NE(about, nullptr);
    // The first dialog is opened by calling the method, so its future can be awaited; the second
    // goes through the button and is polled for.
    awaitFuture(about->showVersionDialog());
    settle();
    FormDialog *first = openDialog();
    ASSERT_NE(first, nullptr);
    const AppInfo info = builtAppInfo();
    const QString expected = info.appName + QStringLiteral("\n版本号: ") + info.version + QStringLiteral(" (Build ")
        + info.buildNumber + QStringLiteral(")");
    EXPECT_EQ(first->findChild<QLabel *>(QStringLiteral("dialogText"))->text(), expected);
    pressDialogButton("dialogConfirmButton");
    QTest::mouseClick(about->versionButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDialog() != nullptr; }, 5000));
    EXPECT_EQ(openDialog()->findChild<QLabel *>(QStringLiteral("dialogText"))->text(), expected);
    // Two dialogs but one read: the application information is kept after the first time.
    EXPECT_EQ(appInfoReads, 1);
    pressDialogButton("dialogConfirmButton");

    // The address is still passed on and recorded, but opening it fails, so the toast has to offer
    // it for typing in by hand.
    browserAvailable = false;
    QTest::mouseClick(about->helpButton(), Qt::LeftButton);
    settle();
    // A fatal check, as the first address is indexed right after it.
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].toString(), QStringLiteral("https://www.zelvonotes.com/help?software=zelvo_notes"));
    EXPECT_TRUE(toastShown(QStringLiteral("无法打开"),
                           QStringLiteral("请手动访问 https://www.zelvonotes.com/help?software=zelvo_notes")));

    QTest::mouseClick(about->licencesButton(), Qt::LeftButton);
    // The page opens once the information has arrived, which may be after the click returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->currentRoute() == kLicencesRoute; }, 5000));
    auto *page = qobject_cast<SettingsLicencePage *>(root->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->heading()->text().contains(info.appName));
    EXPECT_TRUE(page->heading()->text().contains(info.version));
    QStringList names;
    for (const LicenceEntry &entry : page->entries()) {
        names.append(entry.name);
        // The entry's name goes into the message, because a failure inside the loop would not tell
        // which library lacks its text.
        EXPECT_FALSE(entry.text.isEmpty()) << entry.name.toStdString();
        EXPECT_FALSE(entry.licences.isEmpty()) << entry.name.toStdString();
    }
    for (const char *library : {"SQLite", "QtKeychain", "cmark-gfm", "highlight.js", "JSON for Modern C++"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(library))) << library;
    EXPECT_TRUE(names.first().startsWith(QStringLiteral("Qt 6")));
    // Rows and entries correspond one to one; the click on row 0 below relies on that when it
    // expects entry 0.
    EXPECT_EQ(page->list()->count(), page->entries().size());
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {},
                      page->list()->visualItemRect(page->list()->item(0)).center());
    EXPECT_EQ(page->shownEntry(), 0);
    EXPECT_EQ(page->textView()->toPlainText(), page->entries()[0].text);
}

TEST_F(SettingsPageTest, LeavingBeforeTheInformationArrivesOpensNothing)
{
    // Set before the app starts, so that its request for the information is held back until the
    // test delivers the result itself.
    holdAppInfo = true;
    heldAppInfo.start();
    startApp();
    openSettings();
    auto *about = openSection<AboutSection>(5);
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about->versionButton(), Qt::LeftButton);
    // The version dialog and the licence page are now both waiting for the same information.
    QTest::mouseClick(about->licencesButton(), Qt::LeftButton);
    leaveSettings();
    // The result arrives when the page that asked is gone, so neither waiting request may open
    // anything.
    heldAppInfo.addResult(builtAppInfo());
    heldAppInfo.finish();
    settle(50);
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(root->currentRoute(), Routes::home);
}

} // namespace

namespace {

// Scrolling the page with the wheel over a slider or a drop-down scrolls the page and changes no
// setting, unless the control has the focus.
TEST_F(SettingsPageTest, WheelOverAControlScrollsThePageInstead)
{
    // A low window makes the page taller than its view. The assertion on the scroll range below
    // guards this, as the wheel would otherwise have nothing to move.
    startApp(1280, 600);
    openSettings();
    auto *section = openSection<AppearanceSection>(2);
    ASSERT_NE(section, nullptr);
    QScrollBar *bar = settingsPage()->findChild<QScrollArea *>(QStringLiteral("settingsScroll"))->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Sends one wheel notch down to the middle of the widget. Sending it directly does not give
    // the widget the focus, as a click could.
    const auto wheelDown = [](QWidget *target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Delivered synchronously. A wheel event that the widget ignores is passed on to its
        // parents, which is how it gets to the scroll area.
        QCoreApplication::sendEvent(target, &wheel);
    };
    const int before = bar->value();
    wheelDown(section->sizeSlider());
    wheelDown(section->fontBox());
    wheelDown(section->backgroundPicker()->slider(0));
    EXPECT_GT(bar->value(), before);
    EXPECT_EQ(section->sizeSlider()->value(), 16);
    EXPECT_EQ(registry.find<FontSettingsService>().fontSize.get(), 16.0);
    EXPECT_EQ(registry.find<FontSettingsService>().fontFamilyId.get(), QStringLiteral("yahei_consolas"));
    // 248 is F8, the red part of the default background #F8F8F8.
    EXPECT_EQ(section->backgroundPicker()->channel(0), 248);

    section->sizeSlider()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->sizeSlider()->hasFocus(); }, 2000));
    wheelDown(section->sizeSlider());
    // With the focus the same notch does change the size. Just a difference is checked, since the
    // step depends on the slider's settings.
    EXPECT_NE(section->sizeSlider()->value(), 16);
}

} // namespace

namespace {

TEST_F(SettingsPageTest, FailedRunFromTheSectionShowsTheReason)
{
    SyncPeer peer;
    ASSERT_TRUE(peer.start());
    // Differs from the password typed below, so the run reaches a live peer and fails on the
    // password.
    peer.setPassword(QStringLiteral("right"));
    startApp();
    openSettings();
    SyncSection *section = syncSection();
    ASSERT_NE(section, nullptr);
    typeInto(section->inspect().addressField(), peer.baseUrl());
    typeInto(section->passwordField(), QStringLiteral("wrong"));
    // No Enter before the click, so the run has to go by what was just typed.
    QTest::mouseClick(section->inspect().incrementalButton(), Qt::LeftButton);
    // The failure toast marks the end of the run here. On a timeout the status text is printed,
    // which tells how far the run got.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toastTitles().contains(QStringLiteral("同步失败")); }, 20000))
        << services->sync().statusText().get().toStdString();
    EXPECT_EQ(services->sync().status().get(), SyncStatus::error);
    // The toast carries the status text from its sixth character on, so a status prefix of another
    // length breaks this comparison.
    EXPECT_TRUE(toastShown(QStringLiteral("同步失败"), services->sync().statusText().get().mid(5)));
}

} // namespace
