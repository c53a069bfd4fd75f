/*
 * Prepares a connection's statement on first use and returns the same object afterwards, so a
 * second get() of one text restarts the earlier caller's cursor.
 */
#include "store/StatementCache.h"

SQLite::Statement &StatementCache::get(const std::string &sql)
{
    std::unique_ptr<SQLite::Statement> &slot = m_statements[sql];
    if (!slot) {
        slot = std::make_unique<SQLite::Statement>(m_db, sql);
        ++m_prepared;
    } else {
        slot->tryReset();
        slot->clearBindings();
    }
    return *slot;
}

void StatementCache::resetAll()
{
    for (auto &[sql, statement] : m_statements)
        statement->tryReset();
}
