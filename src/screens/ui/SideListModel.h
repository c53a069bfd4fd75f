#pragma once

#include "screens/ui/SideListRow.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QString>

// One row of a side list.
struct SideListEntry
{
    QString id;
    QString title;
    QIcon icon;  // none: no icon column
    bool selected = false;
    QList<SideListButton> buttons;
};

// The rows of a side list (notebooks, tags). Replacing the rows resets the model.
class SideListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(QList<SideListEntry> entries);
    // Changes only the selected flags (no reset, so the scroll position stays).
    void setSelectedIds(const QStringList &ids);
    const QList<SideListEntry> &entries() const { return m_entries; }
    const SideListEntry &entry(int row) const { return m_entries.at(row); }
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<SideListEntry> m_entries;
};
