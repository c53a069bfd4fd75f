#include "store/SyncState.h"

#include <gtest/gtest.h>

#include <cstring>

// The names in SQL text become the stored numbers, and nothing else of the text changes.
TEST(SyncStateSql, NamesBecomeTheStoredNumbers)
{
    EXPECT_STREQ(stateSql<"UPDATE notes SET sync_state = {synced} WHERE id = ?">(),
                 "UPDATE notes SET sync_state = 0 WHERE id = ?");
    EXPECT_STREQ(stateSql<"CASE WHEN sync_state = {neverPushed} THEN {neverPushed} ELSE {changed} END">(),
                 "CASE WHEN sync_state = 1 THEN 1 ELSE 2 END");
    EXPECT_STREQ(stateSql<"IN ({conflict},{metadataToPush},{fileToUpload},{fileToDownload})">(), "IN (3,10,11,12)");
    EXPECT_STREQ(stateSql<"SELECT 1">(), "SELECT 1");
    // One text, one address: statement caches may key on it.
    EXPECT_EQ(stateSql<"SELECT {synced}">(), stateSql<"SELECT {synced}">());
    EXPECT_EQ(toInt(SyncState::fileToDownload), 12);
}
