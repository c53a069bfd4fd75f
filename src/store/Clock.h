#pragma once

#include <QtGlobal>

#include <functional>

// Current time in milliseconds since the Unix epoch; tests may replace the source.
qint64 nowMs();
// Replaces the time source; an empty function restores the system clock.
void setNowSourceForTesting(std::function<qint64()> source);
