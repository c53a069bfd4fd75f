#include "store/DatabaseService.h"
#include "support/AwaitFuture.h"
#include "support/TestDataLocation.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The public operations reach the repositories through the worker and carry their results back.
TEST(DatabaseServiceOps, NotebookNoteAndTagRoundTrip)
{
    QTemporaryDir tmp;
    TestDataLocation location(tmp.path() + QStringLiteral("/database"));
    DatabaseService service(location);
    awaitFuture(service.openDatabase());

    const QString notebookId = awaitFuture(service.createNotebook(QStringLiteral("工作")));
    Note note;
    note.title = QStringLiteral("计划");
    note.content = QStringLiteral("# 计划\n![图](attachment/1_2/abc.png)\n");
    note.notebookId = notebookId;
    note.tagNames = {QStringLiteral("重要")};
    const QString noteId = awaitFuture(service.createNote(note));

    const QList<Note> listed = awaitFuture(service.getNotes(notebookId, QStringLiteral("updated_at DESC")));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, noteId);
    EXPECT_EQ(awaitFuture(service.getNoteTagNames(noteId)), QStringList{QStringLiteral("重要")});

    const QList<SearchHit> hits = awaitFuture(service.searchNotes({QStringLiteral("计划")}, std::nullopt, std::nullopt));
    ASSERT_EQ(hits.size(), 1);

    // A notebook that still holds a note is not deleted.
    EXPECT_FALSE(awaitFuture(service.deleteNotebook(notebookId)));
    awaitFuture(service.deleteNote(noteId));
    EXPECT_TRUE(awaitFuture(service.deleteNotebook(notebookId)));

    // Updating a note that is gone reports it instead of writing nothing silently.
    Note gone = note;
    gone.id = noteId;
    EXPECT_FALSE(awaitFuture(service.updateNote(gone)));
}
