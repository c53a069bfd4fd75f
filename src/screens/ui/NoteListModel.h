#pragma once

#include "store/Records.h"

#include <QAbstractListModel>
#include <QList>

// The notes of the home list as a flat model; a new list replaces the rows in one reset.
class NoteListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, TagNamesRole };

    using QAbstractListModel::QAbstractListModel;

    void setNotes(const QList<Note> &notes);
    // notes is the shown list with rows appended; those are inserted without a reset, so that
    // the view keeps its place.
    void appendNotes(const QList<Note> &notes);
    const QList<Note> &notes() const { return m_notes; }
    const Note &note(int row) const { return m_notes.at(row); }
    int rowOf(const QString &noteId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<Note> m_notes;
};
