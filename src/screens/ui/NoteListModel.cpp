/*
 * Holds the list of notes behind the view and tells the view how it changes: a full reset for a
 * new list, a row insertion for a longer one.
 */
#include "screens/ui/NoteListModel.h"

#include "core/FreeOffThread.h"

#include <utility>

void NoteListModel::setNotes(const QList<Note> &notes)
{
    beginResetModel();
    // The old notes are kept alive until the reset has ended and are then given to freeOffThread,
    // so that destroying a long list does not hold up this call.
    QList<Note> old = std::exchange(m_notes, notes);
    endResetModel();
    freeOffThread(std::move(old));
}

void NoteListModel::appendNotes(const QList<Note> &notes)
{
    const qsizetype first = m_notes.size();
    // With 50 rows shown and 80 notes passed, rows 50 to 79 are inserted. A list that is not
    // longer is ignored, even if its contents differ.
    if (notes.size() <= first)
        return;
    beginInsertRows({}, int(first), int(notes.size() - 1));
    // A copy of the new rows only: sharing the whole list would make the controller's next
    // append copy all of it.
    m_notes.append(notes.sliced(first));
    endInsertRows();
}

// A linear search; -1 when the id is not listed.
int NoteListModel::rowOf(const QString &noteId) const
{
    for (int row = 0; row < m_notes.size(); ++row) {
        if (m_notes[row].id == noteId)
            return row;
    }
    return -1;
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_notes.size());
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_notes.size())
        return {};
    const Note &note = m_notes.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return note.title;
    case IdRole:
        return note.id;
    case TagNamesRole:
        return note.tagNames;
    default:
        return {};
    }
}
