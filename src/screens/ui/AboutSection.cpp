/*
 * Shows three buttons and answers each click with a dialog, a licence page or the browser. The
 * version dialog and the licence page both need the application information, which arrives
 * asynchronously, so both go through appInfoWhileShown and do nothing when it returns none. The
 * help page needs no information and runs synchronously. The two openers are passed in from
 * outside and may be unset.
 */
#include "screens/ui/AboutSection.h"

#include "core/Async.h"
#include "core/ui/ErrorGuard.h"
#include "screens/SettingsController.h"
#include "screens/ui/FormDialog.h"
#include "screens/ui/SettingsWidgets.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

AboutSection::AboutSection(SettingsController &controller, UrlOpener openUrl, LicencePageOpener openLicences,
                           QWidget *parent)
    : QWidget(parent), m_controller(controller), m_openUrl(std::move(openUrl)), m_openLicences(std::move(openLicences))
{
    setObjectName(QStringLiteral("AboutSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0); // the outlined buttons clear the header band
    column->setSpacing(12);
    QStyle *s = style();
    m_version = SettingsWidgets::button(this, QStringLiteral("显示版本号"), ButtonLook::Outlined,
                                        s->standardIcon(QStyle::SP_MessageBoxInformation), "versionButton");
    m_licences = SettingsWidgets::button(this, QStringLiteral("开源软件声明"), ButtonLook::Outlined,
                                         s->standardIcon(QStyle::SP_FileDialogDetailedView), "licencesButton");
    m_help = SettingsWidgets::button(this, QStringLiteral("帮助和软件协议"), ButtonLook::Outlined,
                                     s->standardIcon(QStyle::SP_DialogHelpButton), "helpButton");
    // The order in this list is the order on screen. Each button takes the full width and keeps
    // its own height.
    for (QPushButton *button : {m_version, m_licences, m_help}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(button);
    }
    // The futures returned by the first two handlers are dropped here, so a failed query has to be
    // dealt with inside the coroutines.
    connect(m_version, &QPushButton::clicked, this, [this] { showVersionDialog(); });
    connect(m_licences, &QPushButton::clicked, this, [this] { showLicences(); });
    connect(m_help, &QPushButton::clicked, this, [this] { openHelpPage(); });
}

// A name "App", version "1.2" and build number "7" give "App", then "版本号: 1.2 (Build 7)" on the
// second line.
QString AboutSection::versionText(const AppInfo &info)
{
    return info.appName + QStringLiteral("\n版本号: ") + info.version + QStringLiteral(" (Build ") + info.buildNumber
        + QStringLiteral(")");
}

// An empty result stands for a failed query, which is logged, as well as for a section that is no
// longer visible, so the callers need just one check.
QFuture<std::optional<AppInfo>> AboutSection::appInfoWhileShown()
{
    AppInfo info;
    try {
        info = co_await inContext(this, m_controller.appInfo());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Application information unavailable: ")
                                    + errorMessage(std::current_exception());
        co_return std::nullopt;
    }
    // Checked after the wait, because the user may have left the section meanwhile and a dialog
    // would then appear over another page.
    if (!isVisible())
        co_return std::nullopt;
    co_return info;
}

QFuture<void> AboutSection::showVersionDialog()
{
    const std::optional<AppInfo> info = co_await inContext(this, appInfoWhileShown());
    if (!info)
        co_return;
    auto *dialog = new FormDialog(QStringLiteral("版本信息"));
    dialog->setObjectName(QStringLiteral("versionDialog"));
    auto *text = new QLabel(versionText(*info), dialog);
    text->setObjectName(QStringLiteral("dialogText"));
    // Lets the user select the version text with the mouse, for example to copy it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->body()->addWidget(text);
    dialog->addButton(QStringLiteral("确定"), ButtonLook::Filled, true)->setObjectName(QStringLiteral("dialogConfirmButton"));
    showFormDialog(this, dialog, {});
}

QFuture<void> AboutSection::showLicences()
{
    const std::optional<AppInfo> info = co_await inContext(this, appInfoWhileShown());
    if (!info || !m_openLicences)
        co_return;
    guardUi(this, [&] { m_openLicences(*info); });
}

void AboutSection::openHelpPage()
{
    const QString address = SettingsController::helpAddress();
    bool opened = false;
    try {
        // An unset opener stops at the first operand, since calling an empty std::function would
        // throw. Unset, refused and failed attempts thus all leave opened false.
        opened = m_openUrl && m_openUrl(QUrl(address));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Opening the help page failed: ") + errorMessage(std::current_exception());
    }
    // The toast spells out the address so that the user can still reach the page by hand.
    if (!opened)
        showToast(this, QStringLiteral("无法打开"), QStringLiteral("请手动访问 ") + address);
}
