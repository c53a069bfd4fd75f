#pragma once

#include <QWidget>

#include <functional>

class BottomBar;
class QVBoxLayout;

// The commands of the editor's bottom bar and of its merge bar.
enum class EditorBarCommand {
    outline,
    search,
    searchPrevious,
    searchNext,
    closeSearch,
    undo,
    redo,
    clickSelect,
    tools,
    mergeUndo,
    mergeSkip,
    mergeAccept,
    mergeReject,
    mergeClose,
};

// What the bar shows.
struct EditorBarState
{
    bool mergeMode = false;
    bool searchOn = false;
    // The editor, not the preview, is the pane being worked in.
    bool editing = false;
    bool canUndo = false;
    bool canRedo = false;
    bool clickSelect = false;
    // No keyboard inset: the bar keeps clear of the bottom safe area.
    bool safeArea = true;

    bool operator==(const EditorBarState &) const = default;
};

// The editor page's bottom action bar: icons only, 48 high, "大纲", "搜索", then the search
// steps while a search is on or else "撤销", "重做", "点选", and last "工具"; in merge mode the
// labels "回退", "跳过", "接受", "拒绝", "关闭", 52 high with 6 pixels between them. Every item
// runs its command through the page.
class EditorBottomBar : public QWidget
{
    Q_OBJECT
public:
    EditorBottomBar(std::function<void(EditorBarCommand)> run, QWidget *parent = nullptr);

    void setState(const EditorBarState &state);
    const EditorBarState &state() const { return m_state; }
    // The bar now shown.
    BottomBar *bar() const { return m_bar; }

private:
    QVBoxLayout *m_column;
    std::function<void(EditorBarCommand)> m_run;
    BottomBar *m_bar = nullptr;
    EditorBarState m_state;
    QString m_styleKey;
};
