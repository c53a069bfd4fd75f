/*
 * Turns an outline into list rows and tells views only about the rows that look different.
 * setOutline builds the new rows, finds the equal runs at both ends against m_rows, and signals a
 * change, a removal or an insertion for the middle. rowCount and data then serve m_rows.
 */
#include "editor/OutlineListModel.h"

#include <QHash>

#include <algorithm>

namespace {

// Whether each heading of the list has a heading exactly one level deeper among those that
// follow it while they are deeper than it.
QList<bool> childFlags(const QList<OutlineHeading> &within)
{
    QList<bool> flags(within.size(), false);
    for (qsizetype i = 0; i < within.size(); ++i) {
        const int level = within[i].level;
        // The scan ends at the first heading of the same or a higher rank. Levels 1, 3, 2 flag the
        // first heading because of the 2; levels 1, 3 alone do not.
        for (qsizetype j = i + 1; j < within.size() && within[j].level > level; ++j) {
            if (within[j].level == level + 1) {
                flags[i] = true;
                break;
            }
        }
    }
    return flags;
}

} // namespace

void OutlineListModel::setOutline(const QList<OutlineHeading> &headings, int maxLevel)
{
    const QList<OutlineHeading> within = outlineHeadingsWithinLevel(headings, maxLevel);
    // Computed before collapsed parts are left out, so a collapsed heading still reports its
    // children. The flags are carried over to the visible rows by line number, which must be
    // unique per heading.
    const QList<bool> flags = childFlags(within);
    QHash<int, bool> childrenAtLine;
    childrenAtLine.reserve(within.size());
    for (qsizetype i = 0; i < within.size(); ++i)
        childrenAtLine.insert(within[i].line, flags[i]);
    const QList<OutlineHeading> visible = visibleOutlineHeadings(headings, maxLevel);
    QList<Row> rows;
    rows.reserve(visible.size());
    for (const OutlineHeading &h : visible)
        rows.append(Row{h, childrenAtLine.value(h.line)});

    // Rows that look the same at both ends stay; the middle is replaced.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_rows[prefix].looksLike(rows[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may use only rows the prefix has left. Going from A, A to A gives prefix 1 and
    // suffix 0, so one row is removed and none is counted twice.
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && m_rows[oldCount - 1 - suffix].looksLike(rows[newCount - 1 - suffix]))
        ++suffix;
    const qsizetype oldMiddle = oldCount - prefix - suffix;
    const qsizetype newMiddle = newCount - prefix - suffix;
    const int first = int(prefix);
    // Both middles are empty when only lines moved: the rows are swapped in without a signal.
    if (oldMiddle == newMiddle) {
        m_rows = std::move(rows);
        if (newMiddle > 0)
            Q_EMIT dataChanged(index(first), index(first + int(newMiddle) - 1));
        return;
    }
    // Removal comes first, then insertion at the same row. With 5 old and 6 new rows, prefix 2 and
    // suffix 2, row 2 is removed and two rows go in at 2. m_rows must change between each begin
    // and end call, as views read the count there.
    if (oldMiddle > 0) {
        beginRemoveRows(QModelIndex(), first, first + int(oldMiddle) - 1);
        m_rows.remove(prefix, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows(QModelIndex(), first, first + int(newMiddle) - 1);
        const QList<Row> middle = rows.mid(prefix, newMiddle);
        for (qsizetype i = 0; i < newMiddle; ++i)
            m_rows.insert(prefix + i, middle[i]);
        endInsertRows();
    }
    // The kept rows take their new lines; nothing they show changed.
    m_rows = std::move(rows);
}

int OutlineListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows themselves have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OutlineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.heading.title;
    case LevelRole:
        return row.heading.level;
    case LineRole:
        return row.heading.line;
    case ExpandedRole:
        return row.heading.expanded;
    case HasChildrenRole:
        return row.hasChildren;
    default:
        return {};
    }
}
