/*
 * Gives tests of the synchronous sync classes a database, lists to collect conflicts and notices,
 * and short queries to check what was stored. The row builders supply the server's side of the
 * exchange, and the fixed ids let notes, folders, tags and links refer to one another. GoogleTest
 * makes a new fixture object for each test, so the lists start out empty.
 */
#pragma once

#include "support/FakePlatform.h"
#include "support/TestDatabase.h"
#include "sync/SyncConflict.h"
#include "sync/SyncJson.h"

#include <QStringList>

#include <gtest/gtest.h>

// A prepared diary.db for the synchronous sync classes, with the lists they report into.
class SyncStoreFixture : public ::testing::Test
{
protected:
    TestDatabase t;
    SyncConflictList conflicts;
    QStringList notices;

    SQLite::Database &db() { return t.db(); }
    // A query that yields no value gives an invalid QVariant instead of failing, so the conversion
    // to a number that follows would read 0.
    QVariant value(const QString &sql, const QVariantList &args = {})
    {
        return t.scalar(sql, args).value_or(QVariant());
    }
    qint64 count(const QString &sql, const QVariantList &args = {}) { return t.count(sql, args); }
    // An unknown id also gives 0, because an invalid QVariant converts to 0. A test that expects
    // state 0 should check separately that the note exists.
    int noteState(const QString &id)
    {
        return value(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {id}).toInt();
    }
};

namespace ids {
inline const QString n1 = QStringLiteral("00000000000000a1");
inline const QString n2 = QStringLiteral("00000000000000a2");
inline const QString n3 = QStringLiteral("00000000000000a3");
inline const QString f1 = QStringLiteral("00000000000000f1");
inline const QString f2 = QStringLiteral("00000000000000f2");
inline const QString t1 = QStringLiteral("00000000000000b1");
inline const QString t2 = QStringLiteral("00000000000000b2");
inline const QString t3 = QStringLiteral("00000000000000b3");
inline const QString r1 = QStringLiteral("00000000000000c1");
inline const QString r2 = QStringLiteral("00000000000000c2");
// serverNote files its rows under this folder, so a test of another notebook has to replace
// folder_id.
inline const QString defaultNotebook = QStringLiteral("0000000000000001");
inline const QString conflictTag = QStringLiteral("0000000000000000");
} // namespace ids

// QString holds UTF-16 while the JSON strings hold UTF-8; toStdString does that conversion.
inline std::string s(const QString &text)
{
    return text.toStdString();
}

// Rows as the server sends them.
SyncJson serverNote(const QString &id, const QString &content, qint64 version, qint64 updatedAt = 2000,
                    const QString &title = QStringLiteral("服务器标题"));
SyncJson serverFolder(const QString &id, const QString &title, qint64 version, qint64 updatedAt = 2000);
SyncJson serverTag(const QString &id, const QString &name, qint64 version, qint64 updatedAt = 2000);
SyncJson serverLink(const QString &noteId, const QString &tagId, qint64 version, bool deleted = false);
SyncJson serverResource(const QString &id, const QString &path, qint64 version, qint64 size = 3);
SyncJson deleted(SyncJson row, qint64 updatedAt);
