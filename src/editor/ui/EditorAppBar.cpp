/*
 * Builds the editor's top bar and reports what the user does in it through signals. The bar
 * changes no settings or notes itself: it reads the layout settings and the notebook callback when
 * a menu is about to open, and leaves acting on a choice to the receivers. Both menus are
 * therefore rebuilt at each opening and need no refresh in between.
 */
#include "editor/ui/EditorAppBar.h"

#include "core/LayoutSettingsService.h"
#include "core/ui/AppStyle.h"
#include "editor/ui/EditorIcons.h"
#include "editor/ui/EditorNotebookRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

// Child widgets are owned by the bar through their parent. Each menu is created before its button,
// which takes it as an argument.
EditorAppBar::EditorAppBar(LayoutSettingsService &layout, std::function<NotebookChoices()> notebooks,
                           QWidget *parent)
    : QWidget(parent), m_layout(layout), m_notebooks(std::move(notebooks))
{
    setObjectName(QStringLiteral("AppBar"));
    markAsBar(this);
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(8);

    m_backButton = new QToolButton(this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setIcon(EditorIcons::back());
    m_backButton->setIconSize(QSize(24, 24));
    m_backButton->setToolTip(QStringLiteral("返回"));
    // Without focus on click, the keyboard focus stays where it was, for instance in the text
    // being edited.
    m_backButton->setFocusPolicy(Qt::NoFocus);
    connect(m_backButton, &QToolButton::clicked, this, &EditorAppBar::backRequested);
    row->addWidget(m_backButton);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("editorTitle"));
    m_title->setProperty("barTitle", true);
    // Markup in a title is shown literally instead of being interpreted by the label.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(0);
    // The label's size hint is ignored, so a long title cannot widen the bar; the stretch factor
    // gives it the space left over.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    m_viewMenu = new QMenu(this);
    m_viewMenu->setObjectName(QStringLiteral("viewMenu"));
    connect(m_viewMenu, &QMenu::aboutToShow, this, &EditorAppBar::fillViewMenu);
    m_viewButton = menuButton(QStringLiteral("viewMenuButton"), EditorIcons::view(), QStringLiteral("视图"), m_viewMenu);
    row->addWidget(m_viewButton);

    m_notebookMenu = new QMenu(this);
    m_notebookMenu->setObjectName(QStringLiteral("notebookMenu"));
    connect(m_notebookMenu, &QMenu::aboutToShow, this, &EditorAppBar::fillNotebookMenu);
    row->addWidget(menuButton(QStringLiteral("notebookMenuButton"), EditorIcons::notebook(),
                              QStringLiteral("移动到笔记本"), m_notebookMenu));

    m_modeButton = new QPushButton(this);
    m_modeButton->setObjectName(QStringLiteral("modeButton"));
    setButtonLook(m_modeButton, ButtonLook::Text);
    m_modeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_modeButton, &QPushButton::clicked, this, &EditorAppBar::modeRequested);
    row->addWidget(m_modeButton);
    // Needs the button to exist; it sets the text that fits the initial mode.
    setModeAction(m_mode);
}

QToolButton *EditorAppBar::menuButton(const QString &objectName, const QIcon &icon, const QString &tip, QMenu *menu)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void EditorAppBar::setTitle(const QString &title)
{
    m_title->setText(title.isEmpty() ? QStringLiteral("无标题") : title);
}

// Returns the text on display, so after an empty title it is the placeholder and not an empty
// string.
QString EditorAppBar::title() const
{
    return m_title->text();
}

void EditorAppBar::setWide(bool wide)
{
    m_viewButton->setVisible(wide);
}

// Changes the label only. A click emits the same signal in every mode.
void EditorAppBar::setModeAction(ModeAction action)
{
    m_mode = action;
    switch (action) {
    case ModeAction::save:
        m_modeButton->setText(QStringLiteral("保存"));
        break;
    case ModeAction::edit:
        m_modeButton->setText(QStringLiteral("编辑"));
        break;
    case ModeAction::preview:
        m_modeButton->setText(QStringLiteral("预览"));
        break;
    }
}

void EditorAppBar::fillViewMenu()
{
    // Deletes the actions of the previous opening, and their connections go with them.
    m_viewMenu->clear();
    struct Entry
    {
        const char *label;
        EditorViewPane pane;
        bool on;
    };
    const Entry entries[] = {
        {"大纲", EditorViewPane::outline, m_layout.editShowOutline.get()},
        {"预览区", EditorViewPane::preview, m_layout.editShowPreview.get()},
        {"编辑区", EditorViewPane::edit, m_layout.editShowEdit.get()},
        {"工具", EditorViewPane::tools, m_layout.editShowTools.get()},
    };
    for (const Entry &e : entries) {
        QAction *action = m_viewMenu->addAction(QString::fromUtf8(e.label));
        action->setCheckable(true);
        action->setChecked(e.on);
        action->setData(editorViewPaneName(e.pane));
        const EditorViewPane pane = e.pane;
        // triggered fires on activation but not on setChecked, so filling the menu emits nothing.
        // The pane is captured by value, as the entries end with this call.
        connect(action, &QAction::triggered, this, [this, pane] { Q_EMIT viewPaneToggled(pane); });
    }
}

void EditorAppBar::fillNotebookMenu()
{
    m_notebookMenu->clear();
    // Without a callback the menu stays empty.
    if (!m_notebooks)
        return;
    const NotebookChoices choices = m_notebooks();
    QMenu *menu = m_notebookMenu;
    for (const Notebook &notebook : choices.notebooks) {
        auto *action = new QWidgetAction(menu);
        // The row's callback runs long after the choices are gone, so it holds its own copy of the
        // id.
        const QString id = notebook.id;
        auto *row = new EditorNotebookRow(id, notebook.title, id == choices.currentId, [this, menu, id] {
            // A click on an embedded widget does not close the menu by itself, so the menu is
            // closed first and the choice announced afterwards.
            menu->close();
            Q_EMIT notebookChosen(id);
        });
        // The action takes ownership of the row and is itself a child of the menu, so the next
        // clear() removes both.
        action->setDefaultWidget(row);
        action->setData(id);
        menu->addAction(action);
    }
}
