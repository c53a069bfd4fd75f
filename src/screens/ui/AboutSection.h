#pragma once

#include "core/AppInfo.h"

#include <QFuture>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class SettingsController;

// The about section: the version dialog, the licences of the libraries the application is built
// with, and the help page in the system's browser.
class AboutSection : public QWidget
{
    Q_OBJECT
public:
    // Hands an address to the platform; false when it did not open it.
    using UrlOpener = std::function<bool(const QUrl &)>;
    using LicencePageOpener = std::function<void(const AppInfo &)>;

    AboutSection(SettingsController &controller, UrlOpener openUrl, LicencePageOpener openLicences,
                 QWidget *parent = nullptr);

    // The name, then "\n版本号: " with the version and " (Build n)".
    static QString versionText(const AppInfo &info);

    QFuture<void> showVersionDialog();
    QFuture<void> showLicences();
    void openHelpPage();

    QPushButton *versionButton() const { return m_version; }
    QPushButton *licencesButton() const { return m_licences; }
    QPushButton *helpButton() const { return m_help; }

private:
    // The information once it arrived, while the section is still shown.
    QFuture<std::optional<AppInfo>> appInfoWhileShown();

    SettingsController &m_controller;
    UrlOpener m_openUrl;
    LicencePageOpener m_openLicences;
    QPushButton *m_version = nullptr;
    QPushButton *m_licences = nullptr;
    QPushButton *m_help = nullptr;
};
