/*
 * Pins the two limits of the in-memory sync log, 2000 lines and 1048576 characters, and its change
 * signal. Appending drops lines from the oldest end until both limits hold, but the newest line
 * stays even if it alone is too long. The character count includes one extra per line, and the
 * tests recompute it from the remaining lines to catch drift after drops.
 */
#include "sync/SyncLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(SyncLog, LineCapDropsOnlyTheOldest)
{
    SyncLog log;
    for (int i = 1; i <= 2000; ++i)
        log.append(QString::number(i));
    ASSERT_EQ(log.lines().size(), 2000);
    // Created after the filling, so it sees only the append that also drops a line: both changes
    // together give one signal.
    QSignalSpy spy(&log, &SyncLog::changed);
    log.append(QStringLiteral("2001"));
    EXPECT_EQ(spy.count(), 1);
    ASSERT_EQ(log.lines().size(), 2000);
    EXPECT_EQ(log.lines().first(), QStringLiteral("2"));
    EXPECT_EQ(log.lines().last(), QStringLiteral("2001"));
    qint64 expected = 0;
    for (const QString &l : log.lines())
        expected += l.size() + 1;
    EXPECT_EQ(log.charCount(), expected);
}

TEST(SyncLog, CharacterCap)
{
    struct Case
    {
        const char *name;
        QList<int> appended;  // line lengths
        QList<int> remaining; // lengths left, oldest first
    };
    // In the last case the lines cost 11 + 21 + 31 + 1048541 = 1048604. Dropping the first leaves
    // 1048593, still too much; dropping the second leaves 1048572, which fits.
    const Case cases[] = {
        {"oversized line stays alone", {2000000}, {2000000}},
        {"next line drops the oversized one", {2000000, 5}, {5}},
        {"two large lines exceed the cap", {600000, 600000}, {600000}},
        {"exactly at the cap stays", {524287, 524287}, {524287, 524287}},
        {"one over the cap drops the first", {524287, 524288}, {524288}},
        {"several small ones go for one large", {10, 20, 30, 1048540}, {30, 1048540}},
    };
    for (const Case &c : cases) {
        SyncLog log;
        for (int len : c.appended)
            log.append(QString(len, QLatin1Char('x')));
        QList<int> lengths;
        qint64 count = 0;
        for (const QString &l : log.lines()) {
            lengths.append(int(l.size()));
            count += l.size() + 1;
        }
        EXPECT_EQ(lengths, c.remaining) << c.name;
        EXPECT_EQ(log.charCount(), count) << c.name;
    }
}

TEST(SyncLog, ClearEmptiesAndNotifies)
{
    SyncLog log;
    log.append(QStringLiteral("a"));
    QSignalSpy spy(&log, &SyncLog::changed);
    log.clear();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(log.charCount(), 0);
    log.append(QStringLiteral("bc"));
    // Two characters plus one: the count restarted from zero after the clear.
    EXPECT_EQ(log.charCount(), 3);
}
