#pragma once

#include <nlohmann/json.hpp>

// JSON of the sync protocol; keeps key order, which the push payload and its rows rely on.
using SyncJson = nlohmann::ordered_json;
