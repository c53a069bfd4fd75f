#pragma once

#include "store/Records.h"

#include <SQLiteCpp/Database.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

class StatementCache;

inline constexpr int kRandomImageLimit = 50;

// Replaces the note's attachment links with those its content names. pathColumn is the column of
// resources holding the path: "file_path", or "local_path" in a file not yet upgraded (any other
// value throws std::invalid_argument). Joins the transaction open on db, else runs in its own.
void rebuildNoteResources(SQLite::Database &db, const QString &noteId, const QString &content,
                          const QString &pathColumn = QStringLiteral("file_path"), StatementCache *cache = nullptr);
// Whether the text can name an attachment at all; when it cannot, its links are none.
bool mayNameAttachments(QStringView content);
// The same on the UTF-8 text as stored.
bool mayNameAttachments(std::string_view utf8);

// Attachments (resources) and note-attachment links over an open connection.
class ResourceRepository
{
public:
    explicit ResourceRepository(SQLite::Database &db) : m_db(db) {}

    // Inserts the attachment, or updates the row with the same file_path; sync_state 10.
    void upsertResource(const QString &filePath, qint64 fileSize, const QString &fileName);
    void rebuildNoteResources(const QString &noteId, const QString &content,
                              const QString &pathColumn = QStringLiteral("file_path"));
    // At most 50 random linked images, each once with the smallest qualifying note id.
    QList<GalleryImage> getRandomImages(const std::optional<QString> &notebookId = std::nullopt,
                                        const QStringList &tagIds = {});

private:
    SQLite::Database &m_db;
};
