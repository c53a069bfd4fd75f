/*
 * Builds the panel's fixed frame once in the constructor, while setItems and setTags refill the
 * tile grid and the tag label as often as needed. A click on a tile looks its item up by index and
 * hands a copy to runToolsPanelItem. That coroutine awaits the item's action and picks the moment
 * for closePanel, which calls the callback given at construction.
 */
#include "editor/ui/ToolsPanel.h"

#include "core/Async.h"
#include "core/ui/AppStyle.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

ToolsPanel::ToolsPanel(bool shownAsDrawer, std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_drawer(shownAsDrawer), m_close(std::move(close))
{
    setObjectName(shownAsDrawer ? QStringLiteral("toolsDrawerPanel") : QStringLiteral("toolsPanel"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 8, 4, 12);
    headerColumn->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("工具"), header);
    title->setObjectName(QStringLiteral("toolsPanelTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setBold(true);
    title->setFont(titleFont);
    // The stretch gives the title all spare width, which keeps the settings button at the right
    // edge.
    titleRow->addWidget(title, 1);
    m_settingsButton = new QToolButton(header);
    m_settingsButton->setObjectName(QStringLiteral("editorSettingsButton"));
    m_settingsButton->setText(QStringLiteral("⚙"));
    m_settingsButton->setToolTip(QStringLiteral("编辑器设置"));
    m_settingsButton->setAutoRaise(true);
    m_settingsButton->setFocusPolicy(Qt::NoFocus);
    // The callback is looked up at click time, so it can be set or changed after construction;
    // without one the click does nothing.
    connect(m_settingsButton, &QToolButton::clicked, this, [this] {
        if (m_editorSettings)
            m_editorSettings();
    });
    titleRow->addWidget(m_settingsButton);
    headerColumn->addLayout(titleRow);
    m_tagsLabel = new QLabel(header);
    m_tagsLabel->setObjectName(QStringLiteral("toolsPanelTags"));
    m_tagsLabel->setWordWrap(true);
    headerColumn->addWidget(m_tagsLabel);
    column->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    // The grid's host follows the width of the scroll area, and the columns then divide that
    // width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The tiles share the pane's width; only the rows scroll.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *gridHost = new QWidget(scroll);
    m_grid = new QGridLayout(gridHost);
    m_grid->setContentsMargins(8, 8, 8, 8);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(4);
    // A few rows stay together at the top instead of spreading over the height.
    m_grid->setAlignment(Qt::AlignTop);
    scroll->setWidget(gridHost);
    column->addWidget(scroll, 1);
    // Shows the text for a note without tags until the first real call.
    setTags({});
}

void ToolsPanel::setItems(const QList<ToolsPanelItem> &items)
{
    // Deleting a tile also takes it out of the grid and ends its click connection, so the cells
    // are free for the new tiles.
    for (QToolButton *tile : std::as_const(m_tiles))
        delete tile;
    m_tiles.clear();
    m_items = items;
    for (int i = 0; i < int(items.size()); ++i) {
        const ToolsPanelItem &item = items.at(i);
        auto *tile = new QToolButton(m_grid->parentWidget());
        tile->setObjectName(QStringLiteral("toolsTile"));
        tile->setIcon(item.icon);
        tile->setIconSize(QSize(iconSize, iconSize));
        tile->setText(item.label);
        tile->setToolTip(item.label);
        tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The width hint is ignored, so a long label cannot widen its column; with the equal
        // stretches below, the tiles share the width evenly.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        tile->setFixedHeight(tileHeight);
        tile->setAutoRaise(true);
        // The editor field keeps the focus (and the keyboard stays up) while tiles are used.
        tile->setFocusPolicy(Qt::NoFocus);
        tile->setStyleSheet(QStringLiteral("QToolButton { padding: 0 8px; text-align: left; }"));
        // The item is copied into the coroutine's parameter, so a running action does not depend
        // on m_items, which may be replaced meanwhile.
        connect(tile, &QToolButton::clicked, this, [this, i] {
            if (i < m_items.size())
                runToolsPanelItem(*this, m_items.at(i));
        });
        // With three columns, index 7 lands in row 2, column 1, both counted from zero.
        m_grid->addWidget(tile, i / columns, i % columns);
        m_tiles.append(tile);
    }
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

void ToolsPanel::setTags(const QStringList &names)
{
    m_tagNames = names;
    if (names.isEmpty()) {
        m_tagsLabel->setTextFormat(Qt::PlainText);
        m_tagsLabel->setText(QStringLiteral("未设置标签"));
        return;
    }
    // The theme's colours are written into the HTML here, so the chips keep them until the next
    // call.
    const AppTheme &theme = currentAppTheme();
    QString html;
    for (const QString &name : names) {
        // Escaping shows a "<" in a tag name as text. All three values go into one arg call, so a
        // name containing "%1" is not taken for a placeholder.
        html += QStringLiteral("<span style=\"background-color:%1; color:%2;\">&nbsp;%3&nbsp;</span> ")
                    .arg(theme.primary.lighter(180).name(), theme.primary.darker(140).name(), name.toHtmlEscaped());
    }
    m_tagsLabel->setTextFormat(Qt::RichText);
    m_tagsLabel->setText(html);
}

void ToolsPanel::closePanel()
{
    if (m_close)
        m_close();
}

QFuture<void> runToolsPanelItem(ToolsPanel &panel, ToolsPanelItem item)
{
    // Read once before the action runs, so that both closing points below go by the same answer.
    const bool drawerUse = panel.isDrawerUse();
    if (drawerUse && item.closeFirst)
        panel.closePanel();
    // An item without an action goes straight on, and in drawer use the panel still closes.
    if (item.action) {
        try {
            // A panel that goes meanwhile ends this here: only a mounted panel closes.
            co_await inContext(&panel, item.action());
        } catch (const OperationCancelled &) {
            co_return;
        } catch (...) {
            // Actions report their own failures.
        }
    }
    // Reached after an action that failed as well, so a failure also closes the drawer; only a
    // cancelled wait leaves earlier.
    if (drawerUse && !item.closeFirst)
        panel.closePanel();
}
