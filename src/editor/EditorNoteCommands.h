#pragma once

#include "editor/EditorPrompts.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class DatabaseService;
class EditorController;
class EditorHost;
class NoteWriter;

// What the note information dialog shows: its title ("笔记详情") and one line per value.
struct NoteInfo
{
    QString title;
    QStringList lines;

    bool operator==(const NoteInfo &) const = default;
};

// The commands on the open note's record rather than its text: its tags, its notebook and its
// information. Lives as a child of the editor controller; a move that was confirmed finishes
// after the controller has gone, like every queued note write.
class EditorNoteCommands : public QObject
{
    Q_OBJECT

public:
    EditorNoteCommands(EditorController &editor, DatabaseService &database, EditorHost *host,
                       std::shared_ptr<NoteWriter> writer);

    void setPrompts(EditorPrompts prompts) { m_prompts = std::move(prompts); }
    const EditorPrompts &prompts() const { return m_prompts; }

    // The tags value becomes names; a held note is then saved.
    QFuture<bool> setTags(const QStringList &names);
    // The tag picker for the current names; the chosen names, or none when cancelled. Names the
    // tag list does not know are kept.
    QFuture<std::optional<QStringList>> chooseNoteTags(QStringList currentNames);
    // "标签": chooseNoteTags, then setTags unless cancelled.
    QFuture<bool> editTags();
    // "移动到笔记本": asks, then moves the stored note; true when it was moved.
    QFuture<bool> moveNoteToNotebook(const QString &notebookId);
    // "详情": the dialog's content for the held note; none without a note.
    std::optional<NoteInfo> noteInfo() const;

private:
    static QFuture<bool> moveWhenConfirmed(std::shared_ptr<NoteWriter> writer, QFuture<bool> asked,
                                           QString notebookId);

    EditorController &m_editor;
    DatabaseService &m_database;
    EditorHost *m_host = nullptr;
    std::shared_ptr<NoteWriter> m_writer;
    EditorPrompts m_prompts;
};
