/*
 * Draws the rows of a SideListModel and turns left-button mouse input into row and button taps.
 * hitAt maps a viewport point to a row and button, and the press, move, release and tooltip
 * handling all start from it. The results are kept in m_pressed and m_hovered, which the delegate
 * reads while painting, so a change to either is followed by a viewport update. A tap is reported
 * on release, through tapRow or tapButton, with ids and keys rather than row numbers.
 */
#include "screens/ui/SideListView.h"

#include "core/ui/AppStyle.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

class SideListDelegate : public QStyledItemDelegate
{
public:
    explicit SideListDelegate(SideListView *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SideListEntry &e = m_view->m_model->entry(index.row());
        const bool hovered = m_view->m_hovered.row == index.row();
        // A row looks pressed only while the pointer is on it and the press began outside its
        // buttons; pressing button 0 leaves the row itself unpressed.
        const bool pressed = m_view->m_pressed.row == index.row() && m_view->m_pressed.button < 0 && hovered;
        SideListLook::paint(*painter, option.rect, e.icon, e.title, e.selected, hovered, pressed, e.buttons,
                            hovered ? m_view->m_hovered.button : -1, m_view->m_slots);
        // The last row gets no line: with 3 rows, only rows 0 and 1 are underlined.
        if (m_view->m_dividers && index.row() + 1 < m_view->m_model->rowCount()) {
            painter->save();
            painter->setPen(QPen(currentAppTheme().outline, 1));
            const QRect r = option.rect;
            painter->drawLine(r.left() + SideListLook::sidePadding, r.bottom(), r.right() - SideListLook::sidePadding, r.bottom());
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {160, SideListLook::rowHeight};
    }

private:
    SideListView *m_view;
};

SideListView::SideListView(QWidget *parent) : QListView(parent), m_model(new SideListModel(this))
{
    setModel(m_model);
    setItemDelegate(new SideListDelegate(this));
    // Lets the view measure one item for all, which holds because sizeHint gives the same size for
    // every row.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a mouse button is held, and rows would not light
    // up on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void SideListView::setDividers(bool on)
{
    m_dividers = on;
    viewport()->update();
}

void SideListView::setButtonSlots(int slotCount)
{
    m_slots = slotCount;
    viewport()->update();
}

int SideListView::slotsFor(int row) const
{
    // A row with more buttons than kept places widens its own count: 2 places and 3 buttons give
    // 3.
    return std::max(m_slots, static_cast<int>(m_model->entry(row).buttons.size()));
}

SideListView::Hit SideListView::hitAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const SideListEntry &e = m_model->entry(index.row());
    int button = SideListLook::buttonAt(visualRect(index), slotsFor(index.row()), point);
    // A kept place without a button counts as the row: with 2 places and one button, index 1
    // becomes -1, so a tap there is a row tap.
    if (button >= e.buttons.size())
        button = -1;
    return {index.row(), button};
}

QRect SideListView::buttonRect(int row, const QString &key) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const SideListEntry &e = m_model->entry(row);
    for (int i = 0; i < e.buttons.size(); ++i) {
        if (e.buttons[i].key == key)
            return SideListLook::buttonRect(visualRect(m_model->index(row)), i, slotsFor(row));
    }
    return {};
}

void SideListView::tapRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        Q_EMIT rowTapped(m_model->entry(row).id);
}

void SideListView::tapButton(int row, const QString &key)
{
    if (row >= 0 && row < m_model->rowCount())
        Q_EMIT buttonTapped(m_model->entry(row).id, key);
}

void SideListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QListView::mousePressEvent(event);
    m_pressed = hitAt(event->position().toPoint());
    viewport()->update();
    event->accept();
}

void SideListView::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.row != m_hovered.row || hit.button != m_hovered.button) {
        m_hovered = hit;
        viewport()->update();
    }
    event->accept();
}

void SideListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QListView::mouseReleaseEvent(event);
    // The press is copied and cleared first, so m_pressed is already empty when a slot of the tap
    // signals runs.
    const Hit pressed = m_pressed;
    m_pressed = {};
    viewport()->update();
    event->accept();
    const Hit hit = hitAt(event->position().toPoint());
    // A tap needs press and release on the same target; sliding from button 0 to button 1, or
    // starting on empty space (row -1), gives none.
    if (pressed.row < 0 || hit.row != pressed.row || hit.button != pressed.button)
        return;
    if (hit.button >= 0)
        tapButton(hit.row, m_model->entry(hit.row).buttons.at(hit.button).key);
    else
        tapRow(hit.row);
}

void SideListView::leaveEvent(QEvent *event)
{
    m_hovered = {};
    viewport()->update();
    QListView::leaveEvent(event);
}

bool SideListView::viewportEvent(QEvent *event)
{
    // Shows the button's own text or else the row's title; returning true keeps the base class
    // from handling the event as well.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = hitAt(help->pos());
        if (hit.row >= 0 && hit.button >= 0)
            QToolTip::showText(help->globalPos(), m_model->entry(hit.row).buttons.at(hit.button).toolTip, viewport());
        else if (hit.row >= 0)
            QToolTip::showText(help->globalPos(), m_model->entry(hit.row).title, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::Leave) {
        m_hovered = {};
        viewport()->update();
    }
    return QListView::viewportEvent(event);
}
