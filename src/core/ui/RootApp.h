#pragma once

#include "core/ui/AppTheme.h"
#include "core/ui/InitialBinding.h"
#include "core/Routes.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class QStackedWidget;
class ServiceRegistry;

// The application window: named routes on a page stack, the theme built from the font settings
// (rebuilt live when the font family or size changes; colours are those read at start-up) and
// the initial binding that creates the screen controllers.
class RootApp : public QMainWindow
{
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(RootApp &root, const QVariantMap &arguments)>;

    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 800;

    explicit RootApp(ServiceRegistry &registry, InitialBinding binding = {}, QWidget *parent = nullptr);
    ~RootApp() override;

    // First build: applies the theme, runs the initial binding once, registers the Navigator and
    // opens "/". Throws what the binding throws (LayoutSettingsNotInitialized without layout settings).
    void start();

    // The page factory of a route; the three routes start with placeholder pages.
    void registerPage(const QString &route, PageFactory factory);

    // Opens a page; false when the route is current already, unknown, or its page failed.
    bool pushRoute(const QString &route, const QVariantMap &arguments = {});
    bool pushEditor(const EditRouteArgs &arguments) { return pushRoute(Routes::diaryEdit, arguments.toMap()); }
    // Leaves the current page; the first page stays.
    void popRoute();

    QString currentRoute() const;
    QVariantMap currentArguments() const;
    QWidget *currentPage() const;
    QStringList routeStack() const;

    const AppTheme &theme() const { return m_theme; }
    // Builds and applies the theme from the current font family and size and the start-up colours.
    void rebuildTheme();

    ServiceRegistry &registry() const { return m_registry; }

    // When on, a close request is not carried out but reported by closeRequested.
    void setPreventClose(bool on) { m_preventClose = on; }
    bool preventClose() const { return m_preventClose; }

Q_SIGNALS:
    void routeChanged(const QString &route);
    void themeRebuilt();
    void windowMoved();
    void windowResized();
    void closeRequested();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Entry
    {
        QString route;
        QVariantMap arguments;
        QPointer<QWidget> page;
    };

    ServiceRegistry &m_registry;
    InitialBinding m_binding;
    QStackedWidget *m_stack = nullptr;
    QHash<QString, PageFactory> m_factories;
    QList<Entry> m_entries;
    AppTheme m_theme;
    Navigator *m_navigator = nullptr;
    bool m_started = false;
    bool m_preventClose = false;
};
