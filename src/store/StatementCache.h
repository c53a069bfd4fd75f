#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// Statements of one connection, each prepared once and reused for as long as the cache lives
// (a sync run, say). The cache must go before its connection. Worker thread of the connection
// only.
class StatementCache
{
public:
    explicit StatementCache(SQLite::Database &db) : m_db(db) {}

    // The statement of the SQL text, reset and with its bindings cleared.
    SQLite::Statement &get(const std::string &sql);
    // Resets every statement, so that none keeps a read open between jobs.
    void resetAll();

    SQLite::Database &database() const { return m_db; }
    // How many statements were prepared (for tests).
    int preparedCount() const { return m_prepared; }

private:
    SQLite::Database &m_db;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> m_statements;
    int m_prepared = 0;
};

// A statement from the cache when there is one, else one prepared for this use alone.
class CachedStatement
{
public:
    CachedStatement(SQLite::Database &db, StatementCache *cache, const std::string &sql)
    {
        if (cache && &cache->database() == &db) {
            m_statement = &cache->get(sql);
        } else {
            m_own.emplace(db, sql);
            m_statement = &*m_own;
        }
    }
    ~CachedStatement()
    {
        if (!m_own)
            m_statement->tryReset();
    }
    CachedStatement(const CachedStatement &) = delete;
    CachedStatement &operator=(const CachedStatement &) = delete;

    SQLite::Statement &operator*() { return *m_statement; }
    SQLite::Statement *operator->() { return m_statement; }

private:
    std::optional<SQLite::Statement> m_own;
    SQLite::Statement *m_statement = nullptr;
};
