/*
 * Fills a store through the fixture's insert helpers and plain SQL, then checks what
 * SyncChangeCollector makes of it. Pending rows and the tombstones in sync_deletions first become
 * one flat list of changes in table order, and that list is then packed into push batches. What
 * gets collected hangs on sync_state and on sync_deletions, so the tests set both by hand. The
 * last test pins the size estimate that a change carries along with its row.
 */
#include "SyncStoreFixture.h"

#include "store/NoteRepository.h"
#include "store/TagRepository.h"
#include "sync/SyncChangeCollector.h"
#include "sync/SyncRowValues.h"

#include <SQLiteCpp/Transaction.h>

namespace {

class CollectorTest : public SyncStoreFixture
{
protected:
    // A seeded folder left pending would come first in the collected list and shift the indexes
    // the tests read.
    void SetUp() override
    {
        // The fixed rows of a fresh file count as pushed.
        t.exec(QStringLiteral("UPDATE folders SET sync_state = 0"));
    }

    QList<SyncChange> collect() { return SyncChangeCollector(db()).collectLocalChanges(); }

    // Keeps order and duplicates, so one comparison checks both the table order and the number of
    // rows per table.
    QStringList tables(const QList<SyncChange> &changes)
    {
        QStringList out;
        for (const SyncChange &c : changes)
            out.append(c.table);
        return out;
    }
};

} // namespace

TEST_F(CollectorTest, CollectsPendingRowsOnlyInTableOrderWithRowObjects)
{
    t.insertNotebook(ids::f1, QStringLiteral("本子"), 2);
    t.insertNotebook(ids::f2, QStringLiteral("已同步"), 0);
    t.insertNote(ids::n1, ids::f1, QStringLiteral("新"), 1, QStringLiteral("正文"), 1000, 1500);
    // State 3, a note in conflict, is held back just as state 0 is; states 1 and 2 are collected.
    t.insertNote(ids::n2, ids::f1, QStringLiteral("冲突中"), 3);
    t.insertNote(ids::n3, ids::f1, QStringLiteral("已同步"), 0);
    // Plain SQL, because content and folder_id have to be NULL here.
    t.exec(QStringLiteral("INSERT INTO notes (id, title, content, folder_id, sync_state, created_at, updated_at) "
                          "VALUES ('00000000000000a4', 'x', NULL, NULL, 2, 1, 2)"));
    t.insertTag(ids::t1, QStringLiteral("标签"), 1);
    // Made pending on purpose: the conflict tag and the link to it below must stay out of the
    // result because of which tag it is, not because of their state.
    t.exec(QStringLiteral("UPDATE tags SET sync_state = 2 WHERE id = ?"), {ids::conflictTag});
    t.insertNoteTag(ids::n1, ids::t1, 1);
    t.insertNoteTag(ids::n1, ids::conflictTag, 1);
    t.insertResource(ids::r1, QStringLiteral("attachment/1_2/x.png"), 10);
    // For resources, state 10 is collected and 11 is not.
    t.insertResource(ids::r2, QStringLiteral("attachment/1_2/y.png"), 11);

    const QList<SyncChange> changes = collect();
    EXPECT_EQ(tables(changes), (QStringList{"folders", "notes", "notes", "tags", "note_tags", "resources"}));

    const SyncJson &folder = changes[0].row;
    // Comparing the dumped text fixes the order of the keys as well as their values. The title 本子
    // yields the pinyin initials bz.
    EXPECT_EQ(folder.dump(), R"({"id":"00000000000000f1","title":"本子","title_pinyin":"bz","parent_id":null,)"
                             R"("version":0,"created_at":1000,"updated_at":1000})");
    EXPECT_EQ(changes[0].notebookId, ids::f1);
    EXPECT_EQ(changes[0].updatedAt, 1000);

    const SyncJson &note = changes[1].row;
    EXPECT_EQ(note["content_hash"], s(sha256HexOfText(QStringLiteral("正文"))));
    EXPECT_EQ(note["folder_id"], s(ids::f1));
    EXPECT_EQ(changes[1].updatedAt, 1500);
    // A NULL content goes as "" with the digest of the empty text.
    EXPECT_EQ(changes[2].row["content"], "");
    EXPECT_EQ(changes[2].row["content_hash"], s(sha256HexOfText(QString())));
    EXPECT_TRUE(changes[2].row["folder_id"].is_null());

    EXPECT_EQ(changes[3].tagId, ids::t1);
    EXPECT_EQ(changes[4].row.dump(), R"({"note_id":"00000000000000a1","tag_id":"00000000000000b1","action":"bind","version":0})");
    // The filename is the last part of the path: attachment/1_2/x.png gives x.png.
    EXPECT_EQ(changes[5].row.dump(), R"({"id":"00000000000000c1","filename":"x.png","file_path":"attachment/1_2/x.png",)"
                                     R"("file_size":1,"mime_type":null,"version":0})");
    EXPECT_EQ(changes[5].sizeEstimate, estimateRowJsonSize(changes[5].row));
}

TEST_F(CollectorTest, TombstonesBecomeDeletionRowsWithResultKeys)
{
    // These three rows still exist with state 0, so they add no changes of their own, and their
    // tombstones are sent all the same.
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("笔记"), 0);
    t.insertTag(ids::t1, QStringLiteral("签"), 0);
    t.insertNotebook(ids::f1, QStringLiteral("本"), 0);
    for (const auto &[type, item] : {std::pair{"note", ids::n1}, {"tag", ids::t1}, {"folder", ids::f1}})
        t.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) VALUES (?, ?, 777)"),
               {QString::fromLatin1(type), item});
    t.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) "
                          "VALUES ('note_tag', ?, ?, 778), ('note_tag', ?, NULL, 779), ('other', 'x', NULL, 1)"),
           {ids::n2, ids::t2, ids::n3});

    const QList<SyncChange> changes = collect();
    // Six tombstones went in: three from the loop and three from the statement after it. The one
    // of type other yields no change.
    ASSERT_EQ(changes.size(), 5);
    EXPECT_EQ(changes[0].row.dump(), R"({"id":"00000000000000a1","title":"","content":"","is_deleted":true,"updated_at":777})");
    EXPECT_EQ(changes[1].row.dump(), R"({"id":"00000000000000b1","name":"","is_deleted":true,"updated_at":777})");
    EXPECT_EQ(changes[2].row.dump(), R"({"id":"00000000000000f1","title":"","is_deleted":true,"updated_at":777})");
    EXPECT_EQ(changes[3].row.dump(), R"({"note_id":"00000000000000a2","tag_id":"00000000000000b2","action":"unbind"})");
    // The key joins note id and tag id with a bar, so it needs both.
    EXPECT_EQ(changes[3].tombstoneRef->resultKey, ids::n2 + u'|' + ids::t2);
    EXPECT_EQ(changes[3].noteTagPair, NoteTagPair(ids::n2, ids::t2));
    // Without the tag id: an unbind with a null tag_id, no pair and no ref.
    EXPECT_TRUE(changes[4].row["tag_id"].is_null());
    EXPECT_FALSE(changes[4].noteTagPair.has_value());
    EXPECT_FALSE(changes[4].tombstoneRef.has_value());
    for (const SyncChange &c : changes) {
        EXPECT_TRUE(c.tombstoneId.has_value());
        // A deletion carries none of the ids of a live row, which is why noteIds of the batch is
        // empty below.
        EXPECT_FALSE(c.noteId || c.tagId || c.notebookId || c.updatedAt);
    }

    const PushBatch batch = SyncChangeCollector::buildBatchPayload(changes);
    EXPECT_TRUE(batch.noteIds.isEmpty());
    EXPECT_EQ(batch.unbindings, QList<NoteTagPair>{NoteTagPair(ids::n2, ids::t2)});
    EXPECT_EQ(batch.tombstoneIds.size(), 5);
    // One fewer than the tombstone ids, since the unbind without a tag id has no ref.
    EXPECT_EQ(batch.tombstoneRefs.size(), 4);
}

// A tag removed and added again before the next push must not be unbound on the server.
TEST_F(CollectorTest, UnbindOfALinkThatExistsAgainIsDroppedWithItsTombstone)
{
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("笔记"), 0);
    t.insertTag(ids::t1, QStringLiteral("签"), 0);
    t.insertTag(ids::t2, QStringLiteral("别的"), 0);
    t.insertNoteTag(ids::n1, ids::t1, 0, 3);
    t.insertNoteTag(ids::n1, ids::t2, 0, 3);
    // The stale tombstone as a merge or a fetch can leave it behind next to the link.
    t.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) "
                          "VALUES ('note_tag', ?, ?, 5)"),
           {ids::n1, ids::t1});
    NoteRepository(db()).setNoteTags(ids::n1, {QStringLiteral("签")}); // removes 别的: a real unbind

    const QList<SyncChange> changes = collect();
    ASSERT_EQ(changes.size(), 1); // only the real unbind
    EXPECT_EQ(changes[0].row["tag_id"], s(ids::t2));
    // The stale tombstone is gone from the table too, so a later run cannot send it either.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions WHERE extra_uuid = ?"), {ids::t1}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE note_id = ? AND tag_id = ?"), {ids::n1, ids::t1}),
              1);
}

TEST_F(CollectorTest, BatchesHoldAtMost200ChangesAndABigRowTravelsAlone)
{
    // One transaction spares 450 separate commits.
    SQLite::Transaction tx(db());
    // The ids are 16 hex digits padded with zeros, from 0000000000001000 for i = 0 to
    // 00000000000011c1 for i = 449.
    for (int i = 0; i < 450; ++i)
        t.insertTag(QStringLiteral("%1").arg(i + 0x1000, 16, 16, QLatin1Char(u'0')), QStringLiteral("t%1").arg(i), 1);
    tx.commit();
    QList<PushBatch> batches = SyncChangeCollector(db()).buildPushBatches();
    ASSERT_EQ(batches.size(), 3);
    // 450 tags split in order into 200, 200 and 50.
    EXPECT_EQ(batches[0].tagIds.size(), 200);
    EXPECT_EQ(batches[1].tagIds.size(), 200);
    EXPECT_EQ(batches[2].tagIds.size(), 50);
    EXPECT_EQ(batches[2].payload["tags"].size(), 50u);
    // The batch remembers, by id, the updated_at each tag had when it was sent.
    EXPECT_EQ(batches[0].sentUpdatedAt.value(batches[0].tagIds.first()), 1000);
    // The payload keys in their order.
    QStringList keys;
    for (const auto &[k, v] : batches[0].payload.items())
        keys.append(QString::fromStdString(k));
    // All five keys are there although this batch holds nothing but tags.
    EXPECT_EQ(keys, (QStringList{"folders", "notes", "tags", "note_tags", "resources"}));

    // Takes the 450 tags out of the pending set, so the second half sees just the three rows
    // inserted next.
    t.exec(QStringLiteral("UPDATE tags SET sync_state = 0"));
    t.insertNotebook(ids::f1, QStringLiteral("前"), 1);
    t.insertNote(ids::n1, ids::f1, QStringLiteral("大"), 1, QString(9000000, QLatin1Char('x')));
    t.insertNote(ids::n2, ids::f1, QStringLiteral("后"), 1, QStringLiteral("小"));
    batches = SyncChangeCollector(db()).buildPushBatches();
    // By count the three rows would fit one batch, so it is the size of the middle note that
    // splits them. The small rows are not joined around it: f1, n1, n2 keep their order, and the
    // notebook leaves before the notes filed in it.
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0].notebookIds, QList<QString>{ids::f1});
    EXPECT_EQ(batches[1].noteIds, QList<QString>{ids::n1});
    EXPECT_EQ(batches[2].noteIds, QList<QString>{ids::n2});
}

TEST(RowEstimate, CountsKeysTextsAndOtherValues)
{
    EXPECT_EQ(estimateRowJsonSize(SyncJson::object()), 2);
    // 2 + ("id" 2+4 + "ab" 2) + ("version" 7+4 + 12) + ("t" 1+4 + "标题" 2)
    EXPECT_EQ(estimateRowJsonSize(SyncJson{{"id", "ab"}, {"version", 3}, {"t", "标题"}}), 2 + 8 + 23 + 7);
}
