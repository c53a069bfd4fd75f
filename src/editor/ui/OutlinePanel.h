#pragma once

#include "editor/Scheduler.h"
#include "editor/preview/OutlineHeadings.h"
#include "editor/ui/OutlineRow.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class EditorController;
class FontSettingsService;
class OutlineListModel;
class OutlineLevelChips;
class OutlineRowsView;
class PositionSync;
class QLabel;
class QPushButton;
class QtScheduler;

// What the outline panel moves when a heading or a button is chosen.
struct OutlineActions
{
    std::function<bool()> previewVisible;
    std::function<bool()> editorVisible;
    std::function<void(int line, double alignment)> requestPreviewScroll;
    std::function<void(int line)> jumpEditorToLineEnd;
    std::function<void()> jumpToStart;
    std::function<void()> jumpToEnd;
    // The page has a drawer open; closes the drawer that holds the panel.
    std::function<bool()> pageHasOpenDrawer;
    std::function<void()> closeDrawer;
};

// The outline of the note: the title "大纲" with the level chips, the headings within the
// chosen level as an indented tree whose branches collapse ("暂无标题" when none is shown), and
// the buttons "去首行" and "去尾行". A tap moves the preview and the editor to the heading;
// from a drawer (or with an on-close callback) the drawer closes first and the views move two
// frames later.
class OutlinePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int frameMs = 16;

    // scheduler runs the delayed moves; null: the panel's own timers.
    OutlinePanel(OutlineActions actions, bool asDrawer = false, std::function<void()> onClose = {},
                 Scheduler *scheduler = nullptr, QWidget *parent = nullptr);
    ~OutlinePanel() override;

    // Shows the controller's outline, level and the font size from now on, and writes the
    // chosen level and the collapsed flags back to the controller.
    void bindController(EditorController &controller, FontSettingsService *fonts);

    void setHeadings(const QList<OutlineHeading> &headings);
    const QList<OutlineHeading> &headings() const { return m_headings; }
    void setMaxLevel(int level);
    int maxLevel() const { return m_maxLevel; }
    void setFontSize(double size);
    double fontSize() const { return m_fontSize; }

    // The rows shown, in order, as drawn at the list's width.
    QList<OutlineRow> rows() const;
    // The list of rows (only the rows in sight are laid out and painted) and its model.
    OutlineRowsView *rowsView() const { return m_view; }
    OutlineListModel *rowsModel() const { return m_model; }
    bool showsEmptyText() const;
    QLabel *emptyLabel() const { return m_empty; }
    OutlineLevelChips *levelChips() const { return m_chips; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *endButton() const { return m_end; }

    // A tap on a heading's row.
    void activateHeading(const OutlineHeading &heading);
    // Flips a heading's expanded flag.
    void toggleHeading(const OutlineHeading &heading);
    // "去首行" (false) and "去尾行" (true).
    void runOutlineAction(bool toEnd);

Q_SIGNALS:
    void maxLevelChosen(int level);
    // A toggle changed an expanded flag: the whole list with the change.
    void headingsEdited(const QList<OutlineHeading> &headings);

private:
    void rebuildRows();
    void later(std::function<void()> action);

    OutlineActions m_actions;
    bool m_asDrawer = false;
    std::function<void()> m_onClose;
    std::unique_ptr<QtScheduler> m_ownScheduler;
    Scheduler *m_scheduler = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QList<OutlineHeading> m_headings;
    int m_maxLevel = 3;
    double m_fontSize = 16;

    OutlineLevelChips *m_chips = nullptr;
    OutlineListModel *m_model = nullptr;
    OutlineRowsView *m_view = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_end = nullptr;
};
