#pragma once

#include "editor/EditorPanes.h"
#include "store/Records.h"

#include <QList>
#include <QWidget>

#include <functional>

class LayoutSettingsService;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The editor page's app bar: the back button ("返回"), the note's title ("无标题" when it has
// none), in the wide layout the "视图" menu, the "移动到笔记本" menu and the mode action.
class EditorAppBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 56;

    // The mode action: "保存" in split view, else "编辑" over the preview and "预览" over the editor.
    enum class ModeAction { save, edit, preview };

    struct NotebookChoices
    {
        QList<Notebook> notebooks;
        QString currentId;
    };

    // notebooks gives the rows of the notebook menu each time it opens.
    EditorAppBar(LayoutSettingsService &layout, std::function<NotebookChoices()> notebooks,
                 QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // The "视图" menu is shown only in the wide layout.
    void setWide(bool wide);
    void setModeAction(ModeAction action);

    QToolButton *backButton() const { return m_backButton; }
    QMenu *viewMenu() const { return m_viewMenu; }
    QMenu *notebookMenu() const { return m_notebookMenu; }
    QPushButton *modeButton() const { return m_modeButton; }

Q_SIGNALS:
    void backRequested();
    void modeRequested();
    void viewPaneToggled(EditorViewPane pane);
    void notebookChosen(const QString &notebookId);

private:
    QToolButton *menuButton(const QString &objectName, const QIcon &icon, const QString &tip, QMenu *menu);
    void fillViewMenu();
    void fillNotebookMenu();

    LayoutSettingsService &m_layout;
    std::function<NotebookChoices()> m_notebooks;
    ModeAction m_mode = ModeAction::edit;
    QToolButton *m_backButton = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_viewButton = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_notebookMenu = nullptr;
    QPushButton *m_modeButton = nullptr;
};
