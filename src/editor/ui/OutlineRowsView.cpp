/*
 * Shows the outline model as a list and turns mouse releases into toggle or row signals. The
 * delegate builds a short-lived OutlineRow for each paint, and rowAt() builds one with the same
 * font size and width for the hit test, so both see the same geometry. Row sizes are cached by
 * level, which means that whatever changes the font must clear the cache before a new layout is
 * scheduled.
 */
#include "editor/ui/OutlineRowsView.h"

#include "editor/OutlineListModel.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>

namespace {

OutlineHeading headingOf(const QModelIndex &index)
{
    OutlineHeading h;
    h.level = index.data(OutlineListModel::LevelRole).toInt();
    h.title = index.data(Qt::DisplayRole).toString();
    h.line = index.data(OutlineListModel::LineRole).toInt();
    h.expanded = index.data(OutlineListModel::ExpandedRole).toBool();
    return h;
}

// Paints each row as an OutlineRow; a row's height depends only on its level, so sizes are kept
// per level and the view lays out hundreds of rows without measuring a font each time.
class OutlineRowDelegate : public QAbstractItemDelegate
{
public:
    explicit OutlineRowDelegate(const OutlineRowsView &view) : QAbstractItemDelegate(nullptr), m_view(view) {}

    // The cache key is the level alone, so entries made with another font or font size would be
    // returned unchanged if they were not dropped here.
    void clearSizes() { m_sizes.clear(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const OutlineRow row(headingOf(index), index.data(OutlineListModel::HasChildrenRole).toBool(),
                             m_view.fontSize(), option.rect.width(), option.font);
        painter->save();
        // OutlineRow draws from (0, 0), so the origin moves to the row's corner; the restore below
        // puts it back for the next row.
        painter->translate(option.rect.topLeft());
        row.paint(*painter, option.state.testFlag(QStyle::State_MouseOver));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int level = index.data(OutlineListModel::LevelRole).toInt();
        const auto found = m_sizes.constFind(level);
        if (found != m_sizes.cend())
            return *found;
        // An untitled heading without children at width 0 is enough to measure, because the row's
        // height depends on none of these.
        OutlineHeading h;
        h.level = level;
        const QSize size = OutlineRow(h, false, m_view.fontSize(), 0, option.font).sizeHint();
        m_sizes.insert(level, size);
        return size;
    }

private:
    const OutlineRowsView &m_view;
    // Mutable because sizeHint() is const and fills the cache on first use of a level.
    mutable QHash<int, QSize> m_sizes;
};

} // namespace

OutlineRowsView::OutlineRowsView(OutlineListModel &model, QWidget *parent) : QListView(parent), m_model(model)
{
    setObjectName(QStringLiteral("outlineRows"));
    auto *delegate = new OutlineRowDelegate(*this);
    // setItemDelegate() takes no ownership; the parent is what deletes the delegate together with
    // the view.
    delegate->setParent(this);
    setItemDelegate(delegate);
    setModel(&model);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The editor keeps the keyboard while the outline is used.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and the hover highlight would
    // not follow the mouse.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Inset 2 above and below, 10 on the right.
    setViewportMargins(0, 2, 10, 2);
}

void OutlineRowsView::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    // The cast holds as long as the delegate set in the constructor stays in place. The new size
    // is stored first, since the delegate reads it back through fontSize() when it measures again.
    static_cast<OutlineRowDelegate *>(itemDelegate())->clearSizes();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

OutlineRow OutlineRowsView::rowAt(int row) const
{
    // The row must be within the model's shown rows; at() does not accept any other index.
    const OutlineListModel::Row &r = m_model.shownRows().at(row);
    return OutlineRow(r.heading, r.hasChildren, m_fontSize, rowRect(row).width(), font());
}

QRect OutlineRowsView::rowRect(int row) const
{
    // Lays out what is pending first, so the box is the one shown.
    const_cast<OutlineRowsView *>(this)->executeDelayedItemsLayout();
    return visualRect(m_model.index(row));
}

void OutlineRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The place of the release decides, not that of the press. A release below the last row gives
    // an invalid index and is ignored.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const int row = index.row();
    const QRect box = visualRect(index);
    // The event is in viewport coordinates and the hit test in row coordinates: a release at y 70
    // on a row whose box starts at y 64 is tested at y 6.
    if (rowAt(row).hitsToggle(event->position() - QPointF(box.topLeft())))
        Q_EMIT toggleTapped(row);
    else
        Q_EMIT rowTapped(row);
}

void OutlineRowsView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Rows are measured with the view's font, so a font change outdates the sizes just as
        // setFontSize() does.
        static_cast<OutlineRowDelegate *>(itemDelegate())->clearSizes();
        scheduleDelayedItemsLayout();
    }
}
