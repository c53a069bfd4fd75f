#pragma once

#include "screens/SettingsLicences.h"

#include <QVariantMap>
#include <QWidget>

class QListWidget;
class QPlainTextEdit;
class QLabel;
class QStackedWidget;
class RootApp;
struct AppInfo;

// The route of the licence page, opened from the about section.
inline const QString kLicencesRoute = QStringLiteral("/settings/licences");

// The licences of the libraries the application is built with, headed with the application's
// name and version: a list of the libraries, each opening its full text.
class SettingsLicencePage : public QWidget
{
    Q_OBJECT
public:
    // Arguments of the route: "appName", "version", "buildNumber".
    static QVariantMap routeArguments(const AppInfo &info);

    SettingsLicencePage(RootApp &root, const QVariantMap &arguments, QList<LicenceEntry> entries,
                        QWidget *parent = nullptr);

    const QList<LicenceEntry> &entries() const { return m_entries; }
    QListWidget *list() const { return m_list; }
    QLabel *heading() const { return m_heading; }
    // Shows the full text of an entry; -1 goes back to the list.
    void showEntry(int index);
    int shownEntry() const { return m_shown; }
    QPlainTextEdit *textView() const { return m_text; }

private:
    QList<LicenceEntry> m_entries;
    QLabel *m_heading = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_entryTitle = nullptr;
    QPlainTextEdit *m_text = nullptr;
    int m_shown = -1;
};

void registerLicencePage(RootApp &root);
