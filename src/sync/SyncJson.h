#pragma once

#include <nlohmann/json.hpp>

// JSON of the sync protocol; keeps key order, which the push payload and its rows rely on.
using SyncJson = nlohmann::ordered_json;

// Replies nesting arrays and objects deeper than this are unreadable. The protocol's own go four
// levels deep (reply, results, entry, server row); copying, logging and freeing a value recurse
// once per level, so a deeper reply is refused before it is parsed.
inline constexpr int kSyncJsonMaxDepth = 32;
