#pragma once

#include <QString>

#include <optional>

// A new id: 16 lower-case hexadecimal digits from the system's secure random source.
QString newId();
// Tests: ids from a generator seeded with the value, the same sequence each time; none returns to
// the secure source.
void setIdSeedForTesting(std::optional<quint64> seed);
// True for text of exactly 16 lower-case hexadecimal digits.
bool isValidId(const QString &id);
