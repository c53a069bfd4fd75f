#pragma once

#include <QFuture>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QToolButton;

// One command of the tools panel: its icon, label and action, and whether in drawer use the
// panel closes before the action (else after it).
struct ToolsPanelItem
{
    QIcon icon;
    QString label;
    std::function<QFuture<void>()> action;
    bool closeFirst = false;
};

// The editor's command palette: the header "工具" with the button "编辑器设置" and the note's tags
// as chips (or "未设置标签"), a divider and a grid of tiles three per row. The page shows it as a
// side pane in the wide layout and in its drawer in the narrow one.
class ToolsPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columns = 3;
    static constexpr int tileHeight = 44;
    static constexpr int iconSize = 20;

    // close: closes the drawer that shows the panel (only while it is open); none as a side pane.
    ToolsPanel(bool shownAsDrawer, std::function<void()> close, QWidget *parent = nullptr);

    void setItems(const QList<ToolsPanelItem> &items);
    const QList<ToolsPanelItem> &items() const { return m_items; }
    void setTags(const QStringList &names);
    void setEditorSettingsAction(std::function<void()> action) { m_editorSettings = std::move(action); }

    // Shown as a drawer or given a close callback.
    bool isDrawerUse() const { return m_drawer || bool(m_close); }
    // Runs the close callback.
    void closePanel();

    QList<QToolButton *> tiles() const { return m_tiles; }
    QToolButton *tile(int index) const { return m_tiles.value(index); }
    QToolButton *settingsButton() const { return m_settingsButton; }
    QLabel *tagsLabel() const { return m_tagsLabel; }
    QStringList shownTags() const { return m_tagNames; }

private:
    bool m_drawer;
    std::function<void()> m_close;
    std::function<void()> m_editorSettings;
    QList<ToolsPanelItem> m_items;
    QList<QToolButton *> m_tiles;
    QGridLayout *m_grid = nullptr;
    QToolButton *m_settingsButton = nullptr;
    QLabel *m_tagsLabel = nullptr;
    QStringList m_tagNames;
};

// A tile was tapped: in drawer use a close-first item closes the panel before its action, any
// other item after its action has finished (while the panel is still there); outside drawer use
// the panel stays open. The future finishes when the action has.
QFuture<void> runToolsPanelItem(ToolsPanel &panel, ToolsPanelItem item);
