#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Most ids bound in one IN (...) list.
inline constexpr int kMaxBoundIds = 400;

// A write transaction that joins the one already open on the connection: it begins (IMMEDIATE,
// so a check and the write that depends on it see no other writer in between) only when the
// connection is in autocommit mode, and commits or rolls back only what it began.
class WriteScope
{
public:
    explicit WriteScope(SQLite::Database &db);
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;

    // Commits when this scope began the transaction; otherwise the caller's transaction decides.
    void commit();

private:
    std::optional<SQLite::Transaction> m_transaction;
};

// True when a transaction is open on the connection.
bool inTransaction(SQLite::Database &db);

// Binds QString (UTF-8), integers and null values to consecutive parameters from 1.
void bindValue(SQLite::Statement &stmt, int index, const QVariant &value);
void bindValues(SQLite::Statement &stmt, const QVariantList &values);
void bindText(SQLite::Statement &stmt, int index, const QString &text);

// "?,?,?" with count placeholders.
QString placeholders(int count);
// The values in first-seen order with repeats dropped.
QStringList distinctValues(const QStringList &values);
// Consecutive slices of at most size values.
QList<QStringList> slices(const QStringList &values, int size = kMaxBoundIds);

// Appends " AND ( SELECT COUNT(DISTINCT nt.tag_id) FROM note_tags nt WHERE nt.note_id = <noteColumn>
// AND nt.tag_id IN (?,...) ) = ?" per slice of the distinct tag ids, with their arguments: a note
// qualifies only when it carries every given tag. noteColumn is a fixed column name of the caller.
void appendAllTagsFilter(QString &sql, QVariantList &args, const QString &noteColumn, const QStringList &tagIds);

// Text of a UTF-8 column; empty for NULL.
QString columnText(const SQLite::Statement &stmt, int index);
