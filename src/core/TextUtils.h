#pragma once

#include <QString>

// Every "\r\n" becomes "\n", then every remaining "\r" becomes "\n".
QString normalizeLineEndings(const QString &text);

// A title made safe as a file name: path separators, the characters : * ? " < > | and control
// characters become "_", white space is trimmed, trailing dots and blanks go; "_" when nothing is left.
QString sanitizeFileName(const QString &text);
