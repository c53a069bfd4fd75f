/*
 * Holds side-list rows as a flat model and offers two ways to change them: a full replacement with
 * a reset, or an update of the selected flags that notifies row by row.
 */
#include "screens/ui/SideListModel.h"

void SideListModel::setEntries(QList<SideListEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// Ids that match no row are ignored, and an empty list deselects all rows. Rows whose flag stays
// the same send no signal.
void SideListModel::setSelectedIds(const QStringList &ids)
{
    for (int row = 0; row < m_entries.size(); ++row) {
        const bool selected = ids.contains(m_entries[row].id);
        if (m_entries[row].selected == selected)
            continue;
        m_entries[row].selected = selected;
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, {SelectedRole});
    }
}

int SideListModel::rowOf(const QString &id) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].id == id)
            return row;
    }
    return -1;
}

// A valid parent is a row, and rows have no children.
int SideListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

// The trailing buttons have no role here; they are read through entry() or entries().
QVariant SideListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SideListEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e.title;
    case Qt::DecorationRole:
        return e.icon;
    case IdRole:
        return e.id;
    case SelectedRole:
        return e.selected;
    default:
        return {};
    }
}
