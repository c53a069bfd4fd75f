/*
 * Builds the dialog with the two text fields and four buttons that drive an InNoteSearch, and
 * shifts its frame up or down when it covers the current match. The four buttons share one
 * wrapper, which checks that the search still exists, runs the step under guardUi with both texts
 * and then queues keepClearOfMatch. The match rectangle comes from a function given through
 * setMatchRect after construction; until then the dialog stays where it is.
 */
#include "editor/ui/FindReplaceDialog.h"

#include "core/ui/DraggableDialog.h"
#include "core/ui/ErrorGuard.h"
#include "editor/InNoteSearch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

FindReplaceDialog::FindReplaceDialog(InNoteSearch &search, const QString &initialFind, QWidget *parent)
    : EditorDialog(QStringLiteral("查找与替换"), true, parent)
{
    setObjectName(QStringLiteral("findReplaceDialog"));
    m_find = new QLineEdit(initialFind, this);
    m_find->setObjectName(QStringLiteral("findField"));
    m_find->setPlaceholderText(QStringLiteral("查找内容"));
    m_replace = new QLineEdit(this);
    m_replace->setObjectName(QStringLiteral("replaceField"));
    m_replace->setPlaceholderText(QStringLiteral("替换为"));
    body()->addWidget(m_find);
    body()->addWidget(m_replace);
    body()->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_previous = new QToolButton(this);
    m_previous->setText(QStringLiteral("↑"));
    m_previous->setToolTip(QStringLiteral("上一个"));
    m_next = new QToolButton(this);
    m_next->setText(QStringLiteral("↓"));
    m_next->setToolTip(QStringLiteral("下一个"));
    m_replaceOne = new QPushButton(QStringLiteral("替换"), this);
    setButtonLook(m_replaceOne, ButtonLook::Outlined);
    m_replaceAll = new QPushButton(QStringLiteral("全部"), this);
    setButtonLook(m_replaceAll, ButtonLook::Filled);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addStretch(1);
    row->addWidget(m_replaceOne);
    row->addWidget(m_replaceAll);
    body()->addLayout(row);

    // The search lives as long as the page; the dialog may outlive neither.
    const QPointer<InNoteSearch> target(&search);
    // Turns a step into a click handler. The search is held through a QPointer, so a click after
    // the search is destroyed does nothing, and the two texts are read at the click, not when the
    // handler is made.
    const auto run = [this, target](auto step) {
        return [this, target, step] {
            if (!target)
                return;
            guardUi(this, [&] { step(*target, m_find->text(), m_replace->text()); });
            // After the field has scrolled to the match.
            QTimer::singleShot(0, this, [this] { keepClearOfMatch(); });
        };
    };
    connect(m_previous, &QToolButton::clicked, this,
            run([](InNoteSearch &s, const QString &find, const QString &) { s.findPrevious(find); }));
    connect(m_next, &QToolButton::clicked, this,
            run([](InNoteSearch &s, const QString &find, const QString &) { s.findNext(find); }));
    connect(m_replaceOne, &QPushButton::clicked, this,
            run([](InNoteSearch &s, const QString &find, const QString &with) { s.replaceCurrent(find, with); }));
    connect(m_replaceAll, &QPushButton::clicked, this,
            run([](InNoteSearch &s, const QString &find, const QString &with) { s.replaceAll(find, with); }));
    // Enter goes through the button's click and so gets the same checks and the same move away
    // from the match.
    connect(m_find, &QLineEdit::returnPressed, m_next, &QToolButton::click);
}

void FindReplaceDialog::keepClearOfMatch()
{
    // What moves is the DraggableDialog that is the direct parent of this widget; under another
    // parent there is nothing to shift.
    auto *frame = qobject_cast<DraggableDialog *>(parentWidget());
    if (!m_matchRect || !frame || !frame->parentWidget())
        return;
    const std::optional<QRect> match = m_matchRect();
    if (!match)
        return;
    QWidget *host = frame->parentWidget();
    // The match is given in window coordinates, so the frame is mapped there too before the two
    // are compared.
    const QRect box(frame->mapTo(window(), QPoint(0, 0)), frame->size());
    if (!box.intersects(*match))
        return;
    // The side is chosen by the match's centre in the host, and the horizontal offset is kept. In
    // a host 800 high the reach is 320: a centre at y 200 gives the offset 320, one at y 600 gives
    // -320, and one exactly at 400 also gives -320.
    const QPoint matchInHost = host->mapFrom(window(), match->center());
    const double reach = 0.4 * host->height();
    frame->setOffset(QPointF(frame->offset().x(), matchInHost.y() < host->height() / 2 ? reach : -reach));
}

FindReplaceDialog *showFindReplaceDialog(QWidget *over, InNoteSearch &search, const QString &initialFind)
{
    auto *dialog = new FindReplaceDialog(search, initialFind);
    // Null tells the caller that the dialog was not shown; the find field takes the focus only
    // after a successful show.
    if (!EditorDialog::show(over, dialog))
        return nullptr;
    EditorDialog::focusField(dialog->findField());
    return dialog;
}
