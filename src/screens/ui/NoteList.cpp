/*
 * Switches between two stacked pages, the list view and a centred empty state, according to the
 * controller's notes. A change of the notes or of the selected tags leads to rebuild(), which
 * updates the texts, the model and the visible page together. Taps and requests from the view come
 * back as note ids: a tap goes to the callback given at construction, while rename and delete
 * first ask in a dialog and then go to the controller's note commands. The rows change only when
 * the controller publishes its new notes.
 */
#include "screens/ui/NoteList.h"

#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"
#include "screens/HomeController.h"
#include "screens/ui/FormDialog.h"
#include "screens/ui/HomeIcons.h"
#include "screens/ui/NoteListModel.h"
#include "screens/ui/NoteListView.h"

#include <QLabel>
#include <QVBoxLayout>

NoteList::NoteList(HomeController &controller, OpenNote openNote, QWidget *parent)
    : QStackedWidget(parent), m_controller(controller), m_openNote(std::move(openNote))
{
    setObjectName(QStringLiteral("NoteList"));
    m_view = new NoteListView(this);
    addWidget(m_view);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("noteListEmptyState"));
    auto *column = new QVBoxLayout(m_empty);
    column->setSpacing(0);
    column->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyIcon);
    column->addSpacing(16);
    m_headline = new QLabel(m_empty);
    m_headline->setObjectName(QStringLiteral("noteListEmptyHeadline"));
    m_headline->setAlignment(Qt::AlignCenter);
    column->addWidget(m_headline);
    column->addSpacing(8);
    m_hint = new QLabel(m_empty);
    m_hint->setObjectName(QStringLiteral("noteListEmptyHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    column->addStretch(1);
    addWidget(m_empty);

    watchAppTheme(this, [this](const AppTheme &theme) {
        QColor muted = theme.onSurface;
        muted.setAlpha(110);
        m_emptyIcon->setPixmap(homeIcon(HomeGlyph::Notes, muted).pixmap(64, 64));
        m_headline->setFont(appFont(theme.style(TextRole::TitleMedium)));
        m_hint->setFont(appFont(theme.style(TextRole::BodyMedium)));
        m_hint->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 140);"));
    });

    // The callback may be empty, in which case a tap does nothing.
    connect(m_view, &NoteListView::noteTapped, this, [this](const QString &id) {
        if (m_openNote)
            guardUi(this, [&] { m_openNote(id); });
    });
    connect(m_view, &NoteListView::renameRequested, this, [this](const QString &id) { promptRenameNote(id); });
    connect(m_view, &NoteListView::deleteRequested, this, [this](const QString &id) { confirmAndDeleteNote(id); });
    connect(&m_controller.notes, &ObservableSignal::changed, this, [this] { rebuild(); });
    connect(&m_controller.selectedTagIds, &ObservableSignal::changed, this, [this] { rebuild(); });
    // The signals report later changes only, so the first contents are loaded here.
    rebuild();
}

// Both signals end here, so a tag change that leaves the notes alone still corrects the empty
// state's wording.
void NoteList::rebuild()
{
    const QList<Note> &notes = m_controller.notes.get();
    const bool filtered = !m_controller.selectedTagIds.get().isEmpty();
    m_headline->setText(filtered ? QStringLiteral("没有符合标签的笔记") : QStringLiteral("暂无笔记"));
    m_hint->setText(filtered ? QStringLiteral("请在标签管理中调整筛选") : QStringLiteral("点击底部 + 创建新笔记"));
    // QList shares its data on copy, so the same data pointer and size mean that the model already
    // holds this very list. Skipping setNotes then avoids a model reset, which would cost the view
    // its place. An edit on the controller's side detaches from the shared data and so gives a new
    // pointer.
    if (m_view->noteModel()->notes().constData() != notes.constData() || m_view->noteModel()->notes().size() != notes.size())
        m_view->noteModel()->setNotes(notes);
    setCurrentWidget(notes.isEmpty() ? m_empty : static_cast<QWidget *>(m_view));
}

bool NoteList::isShowingEmptyState() const
{
    return currentWidget() == m_empty;
}

QString NoteList::emptyHeadline() const
{
    return m_headline->text();
}

QString NoteList::emptyHint() const
{
    return m_hint->text();
}

// Looks in the rows shown, not in the controller, and returns a copy that stays valid if the model
// is reset meanwhile.
std::optional<Note> NoteList::noteById(const QString &noteId) const
{
    const int row = m_view->noteModel()->rowOf(noteId);
    if (row < 0)
        return std::nullopt;
    return m_view->noteModel()->note(row);
}

// An id that is no longer listed opens no dialog. The callback holds the controller and a copy of
// the id instead of this widget, so the controller has to outlive the dialog.
void NoteList::confirmAndDeleteNote(const QString &noteId)
{
    const std::optional<Note> note = noteById(noteId);
    if (!note)
        return;
    HomeController *controller = &m_controller;
    showQuestionDialog(this, QStringLiteral("删除笔记"),
                       QStringLiteral("确定删除「") + note->title + QStringLiteral("」吗？此操作不可恢复。"),
                       QStringLiteral("删除"), true, [controller, noteId](bool yes) {
                           if (yes)
                               controller->noteCommands().remove(noteId);
                       });
}

// The current title is passed to the dialog. A cancelled dialog or an empty text leaves the note
// as it is.
void NoteList::promptRenameNote(const QString &noteId)
{
    const std::optional<Note> note = noteById(noteId);
    if (!note)
        return;
    HomeController *controller = &m_controller;
    showTextFieldDialog(this, QStringLiteral("重命名"), QStringLiteral("笔记名称"), note->title, QString(),
                        [controller, noteId](const TextInputResult &result) {
                            if (result.isText() && !result.text.isEmpty())
                                controller->noteCommands().rename(noteId, result.text);
                        });
}
