/*
 * Ties the page stack, theme and controller registration to one main window. Routes map to
 * factories, and opening one creates a new page whose entry stays in step with the stacked widget
 * until it is popped. start() must run once the font settings are in the registry: it applies the
 * theme, creates the controllers, registers the navigator and only then opens the home page, so
 * that page can rely on all of them. The registry is held by reference and must outlive the
 * window, whose destructor still uses it.
 */
#include "core/ui/RootApp.h"

#include "core/FontSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/PlaceholderPages.h"

#include <QCloseEvent>
#include <QDebug>
#include <QStackedWidget>

namespace {

// The Navigator in the registry: forwards to the root while it lives.
class RootNavigator : public Navigator
{
public:
    // The registry owns this object and may keep it longer than the window; the QPointer then
    // turns pushes into false, pops into nothing and the current route into an empty string.
    explicit RootNavigator(RootApp *root) : m_root(root) {}

    bool pushNamed(const QString &route, const QVariantMap &arguments) override
    {
        return m_root && m_root->pushRoute(route, arguments);
    }
    void pop() override
    {
        if (m_root)
            m_root->popRoute();
    }
    QString currentRoute() const override { return m_root ? m_root->currentRoute() : QString(); }

private:
    QPointer<RootApp> m_root;
};

} // namespace

RootApp::RootApp(ServiceRegistry &registry, InitialBinding binding, QWidget *parent)
    : QMainWindow(parent), m_registry(registry), m_binding(std::move(binding))
{
    setObjectName(QStringLiteral("RootApp"));
    setWindowTitle(QStringLiteral("Zelvo Notes"));
    resize(defaultWidth, defaultHeight);
    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);
    registerPage(Routes::home, [](RootApp &root, const QVariantMap &) { return createPlaceholderHomePage(root); });
    registerPage(Routes::diaryEdit,
                 [](RootApp &root, const QVariantMap &) { return createPlaceholderPage(root, Routes::diaryEdit); });
    registerPage(Routes::settings,
                 [](RootApp &root, const QVariantMap &) { return createPlaceholderPage(root, Routes::settings); });
}

// Removes the navigator only if the registry still holds the one made here; one registered by
// someone else, before or since, stays.
RootApp::~RootApp()
{
    if (m_navigator && m_registry.tryFind<Navigator>() == m_navigator)
        m_registry.remove<Navigator>();
}

void RootApp::start()
{
    if (m_started)
        return;
    FontSettingsService &fonts = m_registry.find<FontSettingsService>();
    rebuildTheme();
    // Unique connections matter because start() can be called again after the binding threw; a
    // second set would rebuild the theme twice per change.
    connect(&fonts.fontFamilyId, &ObservableSignal::changed, this, &RootApp::rebuildTheme, Qt::UniqueConnection);
    connect(&fonts.fontSize, &ObservableSignal::changed, this, &RootApp::rebuildTheme, Qt::UniqueConnection);
    m_binding.registerControllers(m_registry);
    if (!m_registry.isRegistered<Navigator>()) {
        auto navigator = std::make_unique<RootNavigator>(this);
        m_navigator = navigator.get();
        m_registry.put<Navigator>(std::move(navigator));
    }
    // Set only after the steps that may throw, so a failed start can be repeated, while a call
    // after success does nothing.
    m_started = true;
    pushRoute(Routes::home);
}

void RootApp::rebuildTheme()
{
    const FontSettingsService &fonts = m_registry.find<FontSettingsService>();
    m_theme = buildAppTheme(QColor::fromRgba(fonts.startupBackgroundColor()),
                            resolveFontFamily(findFontOption(fonts.fontFamilyId.get())), fonts.fontSize.get(),
                            QColor::fromRgba(fonts.startupButtonColor()));
    applyAppTheme(m_theme);
    Q_EMIT themeRebuilt();
}

// A second factory for a route replaces the first, for later pushes only; pages already open stay
// as they are. To replace the home placeholder, register before start().
void RootApp::registerPage(const QString &route, PageFactory factory)
{
    m_factories.insert(route, std::move(factory));
}

bool RootApp::pushRoute(const QString &route, const QVariantMap &arguments)
{
    // Only the top entry is compared, so a route may be on the stack twice with another between:
    // home, settings, editor, settings is accepted.
    if (!m_entries.isEmpty() && m_entries.last().route == route)
        return false;
    const auto factory = m_factories.constFind(route);
    if (factory == m_factories.constEnd()) {
        qWarning().noquote() << "Unknown route: " + route;
        return false;
    }
    QWidget *page = nullptr;
    // The factory is copied because it may call registerPage while it runs, which could move or
    // replace the stored one.
    const PageFactory make = *factory;
    // An exception becomes a toast and leaves page null, so the stack and the entries are
    // untouched and no routeChanged is sent.
    guardUi(this, [&] { page = make(*this, arguments); });
    if (!page)
        return false;
    m_entries.append({route, arguments, page});
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    Q_EMIT routeChanged(route);
    return true;
}

void RootApp::popRoute()
{
    // Keeps at least one entry, which the last() calls below rely on.
    if (m_entries.size() <= 1)
        return;
    const Entry top = m_entries.takeLast();
    if (top.page) {
        // removeWidget does not delete the page, so it is hidden and deleted here. The deletion
        // waits for the event loop because the call may come from a button on that same page.
        m_stack->removeWidget(top.page);
        top.page->hide();
        top.page->deleteLater();
    }
    if (QWidget *page = m_entries.last().page)
        m_stack->setCurrentWidget(page);
    // Sent last, so that receivers already see the new current route and page.
    Q_EMIT routeChanged(m_entries.last().route);
}

QString RootApp::currentRoute() const
{
    return m_entries.isEmpty() ? QString() : m_entries.last().route;
}

QVariantMap RootApp::currentArguments() const
{
    return m_entries.isEmpty() ? QVariantMap() : m_entries.last().arguments;
}

QWidget *RootApp::currentPage() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.last().page.data();
}

QStringList RootApp::routeStack() const
{
    QStringList routes;
    for (const Entry &entry : m_entries)
        routes.append(entry.route);
    return routes;
}

void RootApp::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    Q_EMIT windowMoved();
}

void RootApp::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Q_EMIT windowResized();
}

// With close prevention on, the window stays open and whoever receives closeRequested decides. To
// close for real, it must turn prevention off first, or the next close request ends here again.
void RootApp::closeEvent(QCloseEvent *event)
{
    if (m_preventClose) {
        event->ignore();
        Q_EMIT closeRequested();
        return;
    }
    QMainWindow::closeEvent(event);
}
