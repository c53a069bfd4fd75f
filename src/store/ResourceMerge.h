#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

#include <optional>

class StatementCache;

// Keeps one resources row of the path (the smallest id among the rows whose column equals path,
// and id when given), moves the other rows' note links to it and deletes those rows. column is
// "file_path", or "local_path" in a file not yet upgraded (any other value throws
// std::invalid_argument). Returns whether id is the kept row; true when no id was given or the
// path is empty. Runs on the open connection or inside the caller's transaction.
// The path's lookup comes from cache when one is given.
bool mergeResourcesWithSamePath(SQLite::Database &db, const QString &path,
                                const std::optional<QString> &id = std::nullopt,
                                const QString &column = QStringLiteral("file_path"), StatementCache *cache = nullptr);
