#include "store/DatabaseService.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TempLocation : public DataLocation
{
public:
    explicit TempLocation(QString dir) : m_dir(std::move(dir)) {}
    QString dataDirectory() const override { return m_dir; }
    bool isDataDirectoryWritable() override { return QDir().mkpath(m_dir); }

private:
    QString m_dir;
};

} // namespace

// The public operations reach the repositories through the worker and carry their results back.
TEST(DatabaseServiceOps, NotebookNoteAndTagRoundTrip)
{
    QTemporaryDir tmp;
    TempLocation location(tmp.path() + QStringLiteral("/database"));
    DatabaseService service(location);
    service.openDatabase().waitForFinished();

    const QString notebookId = service.createNotebook(QStringLiteral("工作")).result();
    Note note;
    note.title = QStringLiteral("计划");
    note.content = QStringLiteral("# 计划\n![图](attachment/1_2/abc.png)\n");
    note.notebookId = notebookId;
    note.tagNames = {QStringLiteral("重要")};
    const QString noteId = service.createNote(note).result();

    const QList<Note> listed = service.getNotes(notebookId, QStringLiteral("updated_at DESC")).result();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, noteId);
    EXPECT_EQ(service.getNoteTagNames(noteId).result(), QStringList{QStringLiteral("重要")});

    const QList<SearchHit> hits = service.searchNotes({QStringLiteral("计划")}, std::nullopt, std::nullopt).result();
    ASSERT_EQ(hits.size(), 1);

    // A notebook that still holds a note is not deleted.
    EXPECT_FALSE(service.deleteNotebook(notebookId).result());
    service.deleteNote(noteId).waitForFinished();
    EXPECT_TRUE(service.deleteNotebook(notebookId).result());

    // Updating a note that is gone reports it instead of writing nothing silently.
    Note gone = note;
    gone.id = noteId;
    EXPECT_FALSE(service.updateNote(gone).result());
}
