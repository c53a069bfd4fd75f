/*
 * Shows the home controller's notebooks as a filterable list and turns clicks into controller
 * calls. The panel keeps no notebook data: it reads notebooks and selectedNotebookId and listens
 * to their change signals, and no command handler edits a row itself. A new notebook list, filter
 * text or theme rebuilds the rows, while a new selection only moves the marks. Dialog answers
 * arrive later, so their callbacks hold a plain pointer to the controller, which has to outlive
 * them.
 */
#include "screens/ui/NotebookPanel.h"

#include "core/Async.h"
#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/Toast.h"
#include "screens/HomeController.h"
#include "screens/ui/FilterField.h"
#include "screens/ui/FilterWords.h"
#include "text/keywords/KeywordSplit.h"
#include "screens/ui/FormDialog.h"
#include "screens/ui/HomeIcons.h"
#include "screens/ui/SideListRow.h"
#include "screens/ui/SideListView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kEditKey = QStringLiteral("edit");

// Tells that a notebook was kept because it still holds notes; the panel may be gone by then.
QFuture<void> toastWhenKept(HomeController *controller, QPointer<NotebookPanel> panel, QFuture<bool> removing)
{
    // The home controller reports a failed remove.
    const Attempt<bool> removed = co_await attemptInContext(controller, std::move(removing));
    // An empty value means that the remove failed, false that the notebook was kept; only false
    // calls for this toast.
    if (removed.value && !*removed.value)
        showToast(panel.data(), QStringLiteral("无法删除"), QStringLiteral("该笔记本下还有笔记，请先移走或删除"));
}
} // namespace

NotebookPanel::NotebookPanel(HomeController &controller, std::function<void()> afterPick, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_afterPick(std::move(afterPick))
{
    setObjectName(QStringLiteral("NotebookPanel"));
    // A QWidget subclass paints its style sheet background only with this attribute; without it
    // the colour set in the theme callback would not show.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);
    m_add = new QPushButton(QStringLiteral("笔记本"), header);
    m_add->setObjectName(QStringLiteral("addNotebookButton"));
    setButtonLook(m_add, ButtonLook::Text);
    m_add->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 6px; min-width: 0px; }"));
    row->addWidget(m_add);
    // rebuildList reads m_list and m_allNotes, which are created further down, so the filter text
    // must stay untouched until then.
    m_filter = new FilterField(QStringLiteral("筛选（空格分隔）"), [this](const QString &) { rebuildList(); }, header);
    m_filter->setObjectName(QStringLiteral("notebookFilterField"));
    row->addWidget(m_filter, 1);
    column->addWidget(header);
    column->addSpacing(4);

    m_allNotes = new SideListRow(QIcon(), QStringLiteral("所有笔记"), [this] { pick(std::nullopt); }, this);
    m_allNotes->setObjectName(QStringLiteral("allNotesRow"));
    column->addWidget(m_allNotes);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addSpacing(4);
    column->addWidget(divider);
    column->addSpacing(4);

    m_list = new SideListView(this);
    m_list->setObjectName(QStringLiteral("notebookListView"));
    column->addWidget(m_list, 1);

    // Icons are drawn in theme colours, so a theme change has to draw them again; the rows carry
    // their own icons and are rebuilt for that. The callback uses the widgets above and must be
    // registered after them.
    watchAppTheme(this, [this](const AppTheme &theme) {
        m_add->setIcon(homeIcon(HomeGlyph::Add, theme.primary));
        m_allNotes->setIcon(homeIcon(HomeGlyph::AllNotes, theme.onSurface));
        setStyleSheet(QStringLiteral("#NotebookPanel { background: rgba(%1, %2, %3, 255); }")
                          .arg(theme.background.red()).arg(theme.background.green()).arg(theme.background.blue()));
        rebuildList();
    });

    connect(m_add, &QPushButton::clicked, this, [this] { promptAddNotebook(); });
    connect(m_list, &SideListView::rowTapped, this, [this](const QString &id) { pick(id); });
    connect(m_list, &SideListView::buttonTapped, this, [this](const QString &id, const QString &key) {
        if (key == kEditKey)
            promptEditNotebook(id);
    });
    connect(&m_controller.notebooks, &ObservableSignal::changed, this, [this] { rebuildList(); });
    connect(&m_controller.selectedNotebookId, &ObservableSignal::changed, this, [this] { refreshSelection(); });
    rebuildList();
}

void NotebookPanel::setDrawerForm(bool drawer)
{
    m_drawer = drawer;
}

void NotebookPanel::rebuildList()
{
    const QStringList words = splitKeywords(m_filter->text());
    const std::optional<QString> selected = m_controller.selectedNotebookId.get();
    const QColor ink = currentAppTheme().onSurface;
    const QIcon notebookIcon = homeIcon(HomeGlyph::Notebook, ink);
    const SideListButton edit{kEditKey, homeIcon(HomeGlyph::Edit, ink), QStringLiteral("编辑")};
    QList<SideListEntry> entries;
    for (const Notebook &notebook : m_controller.notebooks.get()) {
        if (!matchesFilterWords(notebook.title, notebook.titlePinyin, words))
            continue;
        // Comparing an empty optional with an id gives false, so no row is marked while all notes
        // are selected. A selected notebook that the filter hides leaves nothing marked, since the
        // all-notes row looks at the selection alone.
        entries.append({notebook.id, notebook.title, notebookIcon, selected == notebook.id, {edit}});
    }
    m_list->listModel()->setEntries(std::move(entries));
    m_allNotes->setSelected(!selected.has_value());
}

void NotebookPanel::refreshSelection()
{
    const std::optional<QString> selected = m_controller.selectedNotebookId.get();
    m_list->listModel()->setSelectedIds(selected ? QStringList{*selected} : QStringList{});
    m_allNotes->setSelected(!selected.has_value());
}

void NotebookPanel::pick(const std::optional<QString> &notebookId)
{
    // std::nullopt stands for all notes. The selection is requested before afterPick runs, so the
    // callback comes after the choice.
    guardUi(this, [&] { m_controller.selectNotebook(notebookId); });
    if (m_afterPick)
        m_afterPick();
}

void NotebookPanel::promptAddNotebook()
{
    // The callback touches only the controller, so it does not depend on the panel still existing
    // when the dialog is answered. An empty name creates nothing.
    HomeController *controller = &m_controller;
    showTextFieldDialog(this, QStringLiteral("添加笔记本"), QStringLiteral("笔记本名称"), QString(), QString(),
                        [controller](const TextInputResult &result) {
                            if (result.isText() && !result.text.isEmpty())
                                controller->notebookCommands().create(result.text);
                        });
}

void NotebookPanel::promptEditNotebook(const QString &notebookId)
{
    QString title;
    bool found = false;
    for (const Notebook &notebook : m_controller.notebooks.get()) {
        if (notebook.id == notebookId) {
            title = notebook.title;
            found = true;
            break;
        }
    }
    // The id may belong to a row whose notebook has gone in the meantime; then no dialog opens.
    if (!found)
        return;
    HomeController *controller = &m_controller;
    // The remove can finish after the panel is destroyed; this pointer then reads null instead of
    // dangling.
    QPointer<NotebookPanel> self(this);
    const QString deleteLabel = isDefaultNotebookId(notebookId) ? QString() : QStringLiteral("删除笔记本");
    showTextFieldDialog(this, QStringLiteral("修改笔记本"), QStringLiteral("笔记本名称"), title, deleteLabel,
                        [controller, self, notebookId](const TextInputResult &result) {
                            if (result.isDelete()) {
                                // The returned future is dropped: toastWhenKept runs on by itself
                                // and holds its arguments by value, so they survive the return of
                                // this callback.
                                toastWhenKept(controller, self, controller->notebookCommands().remove(notebookId));
                            } else if (result.isText() && !result.text.isEmpty()) {
                                controller->notebookCommands().rename(notebookId, result.text);
                            }
                        });
}
