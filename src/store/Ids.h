#pragma once

#include <QString>

// A new id: 16 lower-case hexadecimal digits from the system's secure random source.
QString newId();
// True for text of exactly 16 lower-case hexadecimal digits.
bool isValidId(const QString &id);
