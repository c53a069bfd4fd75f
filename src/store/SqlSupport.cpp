/*
 * Helpers for building and running SQL: a write scope that joins an open transaction or starts its
 * own, binding of Qt values, and pieces for queries over id lists. The tag filter ties the list
 * helpers together, extending the SQL and its arguments in step so that bindValues can later bind
 * them by position.
 */
#include "store/SqlSupport.h"

#include <SQLiteCpp/Column.h>

#include <sqlite3.h>

#include <QSet>

#include <cstdint>
#include <stdexcept>

bool inTransaction(SQLite::Database &db)
{
    // Autocommit is off exactly while a transaction is open on the connection.
    return sqlite3_get_autocommit(db.getHandle()) == 0;
}

WriteScope::WriteScope(SQLite::Database &db)
{
    // BEGIN inside a transaction fails, so an open one is joined. IMMEDIATE takes the write lock
    // at the start, not at the first write.
    if (!inTransaction(db))
        m_transaction.emplace(db, SQLite::TransactionBehavior::IMMEDIATE);
}

void WriteScope::commit()
{
    // In a joined transaction this does nothing; whoever opened it decides whether the writes
    // stay.
    if (m_transaction)
        m_transaction->commit();
}

void bindText(SQLite::Statement &stmt, int index, const QString &text)
{
    stmt.bind(index, text.toStdString());
}

void bindValue(SQLite::Statement &stmt, int index, const QVariant &value)
{
    if (value.isNull() || !value.isValid()) {
        // Binding without a value binds NULL.
        stmt.bind(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        stmt.bind(index, static_cast<int64_t>(value.toLongLong()));
        return;
    case QMetaType::QString:
        bindText(stmt, index, value.toString());
        return;
    default:
        throw std::invalid_argument("unsupported bound value type");
    }
}

void bindValues(SQLite::Statement &stmt, const QVariantList &values)
{
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < values.size(); ++i)
        bindValue(stmt, i + 1, values.at(i));
}

QString placeholders(int count)
{
    // A count of 3 gives "?,?,?"; 0 gives an empty string.
    QString out;
    out.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QLatin1Char('?');
    }
    return out;
}

QStringList distinctValues(const QStringList &values)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &v : values) {
        if (!seen.contains(v)) {
            seen.insert(v);
            out.append(v);
        }
    }
    return out;
}

QList<QStringList> slices(const QStringList &values, int size)
{
    QList<QStringList> out;
    // size must be positive or the loop does not advance. Five values with size 2 give slices of
    // 2, 2 and 1.
    for (qsizetype i = 0; i < values.size(); i += size)
        out.append(values.mid(i, size));
    return out;
}

void appendAllTagsFilter(QString &sql, QVariantList &args, const QString &noteColumn, const QStringList &tagIds)
{
    // Duplicates must go first, as the count is compared with the slice's length: a, b, a becomes
    // a, b and requires 2. Each slice adds its own AND, so a note needs the tags of all slices; no
    // tags add no condition.
    for (const QStringList &slice : slices(distinctValues(tagIds))) {
        sql += QStringLiteral(" AND ( SELECT COUNT(DISTINCT nt.tag_id) FROM note_tags nt WHERE nt.note_id = ")
               + noteColumn + QStringLiteral(" AND nt.tag_id IN (") + placeholders(int(slice.size()))
               + QStringLiteral(") ) = ?");
        for (const QString &id : slice)
            args.append(id);
        // The count comes after the ids, matching the order of the question marks.
        args.append(qint64(slice.size()));
    }
}

QString columnText(const SQLite::Statement &stmt, int index)
{
    if (stmt.isColumnNull(index))
        return {};
    const auto column = stmt.getColumn(index);
    const char *data = column.getText();
    // Asked after getText, so it is the length of the UTF-8 text; passing it keeps text beyond an
    // embedded NUL.
    const int bytes = column.getBytes();
    return QString::fromUtf8(data, bytes);
}
