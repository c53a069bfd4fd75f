/*
 * Builds simple pages from a fixed-height bar, a body and, on the home page, a bottom bar. Both
 * page functions return a widget without a parent, which the caller must adopt; in RootApp the
 * page stack does so. Buttons reach the root through a guarded pointer and change pages only
 * through pushRoute and popRoute.
 */
#include "core/ui/PlaceholderPages.h"

#include "core/ui/AppStyle.h"
#include "core/ui/BottomBar.h"
#include "core/ui/RootApp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes the 56 pixel high bar; leading may be null, and the left margin is then 16 instead of 8.
// The layout gives a passed button the bar as its new parent.
QWidget *appBar(QWidget *parent, const QString &title, QToolButton *leading)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("AppBar"));
    markAsBar(bar);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(leading ? 8 : 16, 0, 16, 0);
    row->setSpacing(8);
    if (leading)
        row->addWidget(leading);
    auto *label = new QLabel(title, bar);
    label->setProperty("barTitle", true);
    // The stretch of 1 lets the title take all width the button leaves.
    row->addWidget(label, 1);
    return bar;
}

} // namespace

QWidget *createPlaceholderHomePage(RootApp &root)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("HomePage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar(page, QStringLiteral("所有笔记"), nullptr));
    auto *body = new QLabel(QStringLiteral("Zelvo Notes"), page);
    body->setAlignment(Qt::AlignCenter);
    column->addWidget(body, 1);
    QStyle *style = page->style();
    // The callback holds a QPointer, not the reference, so a tap after the root is gone does
    // nothing.
    QPointer<RootApp> rootPtr(&root);
    BottomBarItem settings;
    settings.icon = style->standardIcon(QStyle::SP_FileDialogContentsView);
    settings.label = QStringLiteral("设置");
    settings.onTap = [rootPtr] {
        if (rootPtr)
            rootPtr->pushRoute(Routes::settings);
    };
    const QList<BottomBarItem> items = {settings};
    BottomBarStyle barStyle;
    barStyle.safeArea = true;
    column->addWidget(new BottomBar(items, barStyle, page));
    return page;
}

// Any route other than diaryEdit gets the SettingsPage object name, and the route string itself is
// shown as the title.
QWidget *createPlaceholderPage(RootApp &root, const QString &route)
{
    auto *page = new QWidget;
    page->setObjectName(route == Routes::diaryEdit ? QStringLiteral("EditorPage") : QStringLiteral("SettingsPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(page->style()->standardIcon(QStyle::SP_ArrowBack));
    back->setToolTip(QStringLiteral("返回"));
    back->setIconSize(QSize(24, 24));
    QPointer<RootApp> rootPtr(&root);
    // With page as the context object, the connection ends with the page. popRoute deletes the
    // page later, not at once, so this button may ask for its own page's removal from within its
    // click.
    QObject::connect(back, &QToolButton::clicked, page, [rootPtr] {
        if (rootPtr)
            rootPtr->popRoute();
    });
    column->addWidget(appBar(page, route, back));
    column->addStretch(1);
    return page;
}
