#pragma once

#include <QByteArray>
#include <QString>

// Text of a Markdown file: UTF-8 with a byte-order mark (malformed sequences replaced), UTF-16 of
// either byte order by its mark, else strict UTF-8, else strict GBK (no undefined byte, no
// user-defined character), else UTF-8 with malformed sequences replaced; replaced, when given,
// tells whether that last way was taken.
QString decodeTextBytes(const QByteArray &bytes, bool *replaced = nullptr);
// The code units from byte 2 on (after the mark); a last odd byte is dropped.
QString decodeUtf16Bytes(const QByteArray &bytes, bool littleEndian);
// All bytes of the file, decoded; throws ImportException when it cannot be read.
QString readTextFileAutoDetect(const QString &file, bool *replaced = nullptr);
