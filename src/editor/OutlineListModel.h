#pragma once

#include "editor/preview/OutlineHeadings.h"

#include <QAbstractListModel>
#include <QList>

// The outline's shown headings as a list model, one row per heading that is not hidden under a
// collapsed one, each with whether it has children within the level. A new outline changes only
// the rows whose look differs: headings that merely moved to another line change nothing shown.
class OutlineListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        LevelRole = Qt::UserRole + 1,
        LineRole,
        ExpandedRole,
        HasChildrenRole,
    };

    struct Row
    {
        OutlineHeading heading;
        bool hasChildren = false;

        // What the row shows (the line is not shown).
        bool looksLike(const Row &other) const
        {
            return heading.level == other.heading.level && heading.title == other.heading.title
                && heading.expanded == other.heading.expanded && hasChildren == other.hasChildren;
        }
    };

    using QAbstractListModel::QAbstractListModel;

    // The rows of the headings within maxLevel that are shown.
    void setOutline(const QList<OutlineHeading> &headings, int maxLevel);
    const QList<Row> &shownRows() const { return m_rows; }
    const OutlineHeading &headingAt(int row) const { return m_rows.at(row).heading; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<Row> m_rows;
};
