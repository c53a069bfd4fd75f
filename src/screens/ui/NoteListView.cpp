/*
 * Paints the note rows through a delegate and turns mouse, keyboard and menu input into signals
 * that carry a note id. One action pane can be open at a time, described by m_openId and m_offset:
 * a swipe sets them directly, an animation finishes the movement, and the delegate reads them to
 * shift the row. The hit areas for rename and delete are computed from the same two values, so
 * they follow what is painted. The id is cleared only when a closing animation ends or the note
 * leaves the model, so a pane counts as open while it is still sliding shut.
 */
#include "screens/ui/NoteListView.h"

#include "core/ui/AppStyle.h"
#include "screens/ui/HomeIcons.h"
#include "screens/ui/NoteListModel.h"
#include "screens/ui/NoteRowLayout.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <cmath>

namespace {

QFont titleFont()
{
    return appFont(currentAppTheme().style(TextRole::TitleMedium));
}

QFont chipFont()
{
    return appFont(currentAppTheme().style(TextRole::LabelSmall));
}

} // namespace

class NoteListDelegate : public QStyledItemDelegate
{
public:
    explicit NoteListDelegate(NoteListView *view) : QStyledItemDelegate(view), m_view(view) {}

    // Works from back to front: the action pane at the right edge, then the row's content moved
    // left by the offset, then the divider, which does not move. The clip keeps the shifted
    // content inside its own row.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Note &note = m_view->m_model->note(index.row());
        const AppTheme &theme = currentAppTheme();
        const QRect row = option.rect;
        const double offset = m_view->offsetFor(note.id);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipRect(row);

        if (offset > 0) {
            // right() is the last pixel inside the row, hence the + 1. With a row of 400 and an
            // offset of 112, the pane starts at 288 and each half is 56 wide.
            const QRectF pane(row.right() + 1 - offset, row.top(), offset, row.height());
            const QRectF rename(pane.left(), pane.top(), pane.width() / 2, pane.height());
            const QRectF remove(rename.right(), pane.top(), pane.width() - rename.width(), pane.height());
            painter->fillRect(rename, theme.primary);
            painter->fillRect(remove, theme.error);
            const int iconSize = 22;
            const auto drawIcon = [&](const QRectF &area, HomeGlyph glyph) {
                // While the pane is narrow the icon is left out; it appears once its half is 22
                // wide, at an offset of 44.
                if (area.width() < iconSize)
                    return;
                const QRect r(static_cast<int>(area.center().x()) - iconSize / 2,
                              static_cast<int>(area.center().y()) - iconSize / 2, iconSize, iconSize);
                homeIcon(glyph, Qt::white).paint(painter, r);
            };
            drawIcon(rename, HomeGlyph::Edit);
            drawIcon(remove, HomeGlyph::Delete);
        }

        painter->translate(-offset, 0);
        const QRect card = row;
        // The shifted row gets an opaque background of its own, ending where the pane begins.
        if (offset > 0)
            painter->fillRect(card, theme.background);
        if (m_view->m_hoverRow == index.row() && offset == 0)
            painter->fillRect(card, QColor(0, 0, 0, 10));

        const QFont tf = titleFont();
        const QFont cf = chipFont();
        const double contentWidth = row.width() - 2 * NoteListView::horizontalPadding;
        const NoteRowLayout layout = NoteRowLayout::compute(note.title, note.tagNames, contentWidth, tf, cf);
        // The block of title and chips is centred vertically in the row.
        const QPointF origin(row.left() + NoteListView::horizontalPadding, row.top() + (row.height() - layout.height) / 2.0);
        const bool untitled = note.title.isEmpty();
        QFont untitledFont = tf;
        untitledFont.setItalic(true);
        QColor muted = theme.onSurface;
        muted.setAlpha(120);
        for (const NoteRowLayout::Piece &piece : layout.pieces) {
            const QRectF r = piece.rect.translated(origin);
            if (piece.kind == NoteRowLayout::Piece::Kind::Title) {
                painter->setFont(untitled ? untitledFont : tf);
                painter->setPen(untitled ? muted : theme.onSurface);
                painter->drawText(r.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.text);
            } else {
                QPainterPath chip;
                chip.addRoundedRect(r, 4, 4);
                painter->fillPath(chip, piece.kind == NoteRowLayout::Piece::Kind::More ? theme.subtle : theme.primaryTint);
                painter->setFont(cf);
                painter->setPen(theme.onSurface);
                painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, piece.text);
            }
        }
        painter->restore();

        // The divider, short of both edges; none under the last row.
        if (index.row() + 1 < m_view->m_model->rowCount()) {
            painter->save();
            painter->setPen(QPen(theme.outline, 1));
            const int y = row.bottom();
            painter->drawLine(row.left() + NoteListView::horizontalPadding, y, row.right() - NoteListView::horizontalPadding, y);
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, m_view->rowHeight()};
    }

private:
    NoteListView *m_view;
};

NoteListView::NoteListView(QWidget *parent) : QListView(parent), m_model(new NoteListModel(this))
{
    setObjectName(QStringLiteral("noteListView"));
    setModel(m_model);
    setItemDelegate(new NoteListDelegate(this));
    // The view asks for one size hint and uses it for all rows, which keeps long lists cheap; the
    // delegate must therefore give every row the same height.
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events would arrive only with a button held, and the hover tint would
    // not follow the mouse.
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(160);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toDouble();
        viewport()->update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Also runs at the end of an opening animation, where the offset is above 0 and the id has
        // to stay.
        if (m_offset <= 0)
            m_openId.clear();
    });
    // The pane closes when the list scrolls.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_openId.isEmpty() && !m_swiping)
            closePane();
    });
    // After a reset a row number may mean another note, so hover and press tracking are dropped.
    // The pane is tied to an id and survives if its note is still listed.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_hoverRow = -1;
        m_pressed = false;
        m_swiping = false;
        if (!m_openId.isEmpty() && m_model->rowOf(m_openId) < 0) {
            m_animation->stop();
            m_openId.clear();
            m_offset = 0;
        }
    });
    connect(&AppThemeNotifier::instance(), &AppThemeNotifier::changed, this, [this] { refreshRowHeight(); });
}

// Content height rounded up plus padding on both sides: 30.2 gives 31 + 22 = 53.
int NoteListView::rowHeight() const
{
    return static_cast<int>(std::ceil(NoteRowLayout::contentHeight(titleFont(), chipFont()))) + 2 * verticalPadding;
}

void NoteListView::refreshRowHeight()
{
    // Uniform sizes are cached by the view; a new theme may change the row height.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// The width of a fully open pane: a viewport of 400 gives 112.
double NoteListView::paneWidth() const
{
    return std::round(viewport()->width() * paneShare);
}

QString NoteListView::idAt(int row) const
{
    return row >= 0 && row < m_model->rowCount() ? m_model->note(row).id : QString();
}

// Stops a running animation first, as it would otherwise overwrite the offset of the swipe. Giving
// another id drops the pane that was open before.
void NoteListView::setOffset(const QString &noteId, double offset)
{
    m_animation->stop();
    m_openId = noteId;
    m_offset = std::clamp(offset, 0.0, paneWidth());
    viewport()->update();
}

// Starts from the current offset, so a movement that is interrupted halfway continues without a
// jump.
void NoteListView::animateOffset(double to)
{
    m_animation->stop();
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(to);
    m_animation->start();
}

void NoteListView::closePane()
{
    if (m_openId.isEmpty())
        return;
    animateOffset(0);
}

// Empty for a row whose pane is not open. The test for an empty id matters: a row out of range and
// a closed pane both have an empty id and would otherwise match.
QRect NoteListView::renameActionRect(int row) const
{
    if (idAt(row).isEmpty() || idAt(row) != m_openId || m_offset <= 0)
        return {};
    const QRect r = visualRect(m_model->index(row));
    const int left = r.right() + 1 - static_cast<int>(std::round(m_offset));
    return QRect(left, r.top(), static_cast<int>(std::round(m_offset / 2)), r.height());
}

QRect NoteListView::deleteActionRect(int row) const
{
    const QRect rename = renameActionRect(row);
    if (rename.isNull())
        return {};
    const QRect r = visualRect(m_model->index(row));
    // Takes the rest of the row after the rename area, so rounding leaves no gap. With 400 and
    // 112, rename covers 288 to 343 and delete 344 to 399.
    return QRect(rename.right() + 1, r.top(), r.right() - rename.right(), r.height());
}

void NoteListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QListView::mousePressEvent(event);
    m_pressed = true;
    m_swiping = false;
    m_pressPos = event->position().toPoint();
    m_pressRow = indexAt(m_pressPos).row();
    setFocus(Qt::MouseFocusReason);
    // Makes the pressed row current, which is the row that keyPressEvent acts on.
    if (m_pressRow >= 0)
        setCurrentIndex(m_model->index(m_pressRow));
    event->accept();
}

void NoteListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int hover = indexAt(pos).row();
    if (hover != m_hoverRow) {
        m_hoverRow = hover;
        viewport()->update();
    }
    if (!m_pressed || m_pressRow < 0)
        return;
    const QPoint delta = pos - m_pressPos;
    if (!m_swiping) {
        // A swipe begins after 8 pixels sideways, and only if the movement is more horizontal than
        // vertical. Until then the press can still end as a tap.
        if (std::abs(delta.x()) < 8 || std::abs(delta.x()) <= std::abs(delta.y()))
            return;
        m_swiping = true;
        const QString id = idAt(m_pressRow);
        // A pane that is already open is dragged on from where it stands; another row starts
        // closed.
        m_swipeStartOffset = id == m_openId ? m_offset : 0;
        setOffset(id, m_swipeStartOffset);
    }
    // Moving left makes delta.x() negative and so opens the pane: from 0, a move of -30 gives 30.
    // From 112, a move of +40 gives 72.
    setOffset(idAt(m_pressRow), m_swipeStartOffset - delta.x());
    event->accept();
}

void NoteListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QListView::mouseReleaseEvent(event);
    m_pressed = false;
    event->accept();
    if (m_swiping) {
        m_swiping = false;
        // Past a third of the width the pane snaps open, otherwise shut. With a width of 112 the
        // limit is about 37.3, so 30 closes and 40 opens.
        animateOffset(m_offset >= paneWidth() / 3 ? paneWidth() : 0);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int row = indexAt(pos).row();
    // A press that ends on another row, or below the last one, is not a tap.
    if (row < 0 || row != m_pressRow)
        return;
    if (!m_openId.isEmpty()) {
        // With a pane open, a tap runs its action or closes it.
        const QString id = idAt(row);
        if (renameActionRect(row).contains(pos)) {
            closePane();
            Q_EMIT renameRequested(id);
        } else if (deleteActionRect(row).contains(pos)) {
            closePane();
            Q_EMIT deleteRequested(id);
        } else {
            closePane();
        }
        return;
    }
    Q_EMIT noteTapped(idAt(row));
}

// The second press of a double click arrives here and does not set m_pressed, so its release is
// not taken for another tap and the note opens once.
void NoteListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void NoteListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The id is taken before the menu runs its own event loop, during which the rows may change.
    const QString id = idAt(indexAt(event->pos()).row());
    if (id.isEmpty())
        return;
    const QColor ink = currentAppTheme().onSurface;
    QMenu menu(this);
    QAction *rename = menu.addAction(homeIcon(HomeGlyph::Edit, ink), QStringLiteral("重命名"));
    QAction *remove = menu.addAction(homeIcon(HomeGlyph::Delete, currentAppTheme().error), QStringLiteral("删除"));
    QAction *chosen = menu.exec(event->globalPos());
    // A dismissed menu returns null, which matches neither action.
    if (chosen == rename)
        Q_EMIT renameRequested(id);
    else if (chosen == remove)
        Q_EMIT deleteRequested(id);
}

void NoteListView::keyPressEvent(QKeyEvent *event)
{
    // Without a current row the id is empty and the key goes to the base class, as do keys not
    // handled here.
    const QString id = idAt(currentIndex().row());
    if (!id.isEmpty()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT noteTapped(id);
            return;
        case Qt::Key_F2:
            Q_EMIT renameRequested(id);
            return;
        case Qt::Key_Delete:
            Q_EMIT deleteRequested(id);
            return;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void NoteListView::leaveEvent(QEvent *event)
{
    m_hoverRow = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

void NoteListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // A pane at rest follows the new width: going from 400 to 600 moves it from 112 to 168. During
    // a swipe or an animation the offset is left to them.
    if (!m_openId.isEmpty() && m_offset > 0 && !m_swiping && m_animation->state() != QAbstractAnimation::Running)
        m_offset = paneWidth();
}
