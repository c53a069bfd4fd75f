#pragma once

#include <QString>

// The outcome state of the sync service.
enum class SyncStatus { idle, running, success, error };

// "SyncStatus." followed by the value's name.
QString syncStatusName(SyncStatus status);
