/*
 * Turns an EditorBarState into the editor's bottom action bar and sends each tap back as an
 * EditorBarCommand. setState builds the whole item list afresh, then either hands it to the
 * current BottomBar or swaps in a new bar when the style differs. The constructor only puts an
 * empty bar in the column, so there is nothing to tap until setState has run.
 */
#include "editor/ui/EditorBottomBar.h"

#include "core/ui/BottomBar.h"
#include "editor/ui/EditorIcons.h"

#include <QPointer>
#include <QVBoxLayout>

EditorBottomBar::EditorBottomBar(std::function<void(EditorBarCommand)> run, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_run(std::move(run))
{
    setObjectName(QStringLiteral("editorBottomBarFrame"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_bar = new BottomBar({}, {}, this);
    m_bar->setObjectName(QStringLiteral("editorBottomBar"));
    m_column->addWidget(m_bar);
}

void EditorBottomBar::setState(const EditorBarState &state)
{
    m_state = state;
    const QPointer<EditorBottomBar> self(this);
    const auto item = [self](QIcon icon, const QString &label, EditorBarCommand command, bool enabled = true) {
        BottomBarItem i;
        i.icon = std::move(icon);
        i.label = label;
        // The tap holds a guarded pointer, so a callback that outlives this widget does nothing;
        // an empty m_run is tolerated too.
        i.onTap = [self, command] {
            if (self && self->m_run)
                self->m_run(command);
        };
        i.enabled = enabled;
        return i;
    };

    QList<BottomBarItem> items;
    BottomBarStyle style;
    style.safeArea = state.safeArea;
    style.iconOnly = true;
    if (state.mergeMode) {
        style.height = 52;
        style.itemSpacing = 6;
        style.labelFontSize = 14;
        // Merge entries reuse item with an empty icon, and labelOnly marks them as text although
        // the style is iconOnly.
        const auto label = [&](const QString &text, EditorBarCommand command, bool enabled = true) {
            BottomBarItem i = item(QIcon(), text, command, enabled);
            i.labelOnly = true;
            return i;
        };
        items = {
            label(QStringLiteral("回退"), EditorBarCommand::mergeUndo, state.canUndo),
            label(QStringLiteral("跳过"), EditorBarCommand::mergeSkip),
            label(QStringLiteral("接受"), EditorBarCommand::mergeAccept),
            label(QStringLiteral("拒绝"), EditorBarCommand::mergeReject),
            label(QStringLiteral("关闭"), EditorBarCommand::mergeClose),
        };
    } else {
        style.height = 80;
        style.itemSpacing = 0;
        items.append(item(EditorIcons::outline(), QStringLiteral("大纲"), EditorBarCommand::outline));
        items.append(item(EditorIcons::search(), QStringLiteral("搜索"), EditorBarCommand::search));
        if (state.searchOn) {
            items.append(item(EditorIcons::searchPrevious(), QStringLiteral("搜索上一个"),
                              EditorBarCommand::searchPrevious));
            items.append(item(EditorIcons::searchNext(), QStringLiteral("搜索下一个"), EditorBarCommand::searchNext));
            items.append(item(EditorIcons::closeSearch(), QStringLiteral("关闭搜索"), EditorBarCommand::closeSearch));
        } else {
            // Undo and redo need editing as well as history: with canUndo true over the preview
            // the button stays disabled. The merge bar's undo looks at canUndo alone.
            items.append(item(EditorIcons::undo(), QStringLiteral("撤销"), EditorBarCommand::undo,
                              state.canUndo && state.editing));
            items.append(item(EditorIcons::redo(), QStringLiteral("重做"), EditorBarCommand::redo,
                              state.canRedo && state.editing));
            items.append(item(EditorIcons::clickSelect(state.clickSelect), QStringLiteral("点选"),
                              EditorBarCommand::clickSelect));
        }
        items.append(item(EditorIcons::tools(), QStringLiteral("工具"), EditorBarCommand::tools));
    }

    // m_styleKey starts empty, so the first call replaces the constructor's bar. Entering merge
    // mode changes 80/0 to 52/6 and forces a new bar, while turning search on keeps the key.
    // labelFontSize is left out because it changes only together with height; a style field that
    // varies by itself must join the key.
    const QString key = QStringLiteral("%1/%2/%3").arg(style.height).arg(style.itemSpacing).arg(style.safeArea);
    if (key == m_styleKey) {
        m_bar->setItems(items);
        return;
    }
    // The style is fixed per bar: a new bar replaces the old one (which may be running the tap).
    auto *bar = new BottomBar(items, style, this);
    bar->setObjectName(QStringLiteral("editorBottomBar"));
    // replaceWidget returns the old layout item, which the caller owns; deleting it leaves the old
    // BottomBar widget alive.
    delete m_column->replaceWidget(m_bar, bar);
    // The old bar remains a child until its deferred deletion, so it is hidden to keep it from
    // showing beside the new one.
    m_bar->hide();
    m_bar->deleteLater();
    m_bar = bar;
    m_styleKey = key;
}
