#pragma once

#include <QStringView>

// The Markdown parser takes time that grows with the square of the text for a few shapes: a
// paragraph that keeps meeting delimiter rows it cannot use as a table, a web address ("www.")
// with a long run of characters after it, and processing instructions ("<?") or CDATA sections
// that are never closed. The estimate adds up that extra work from one linear scan, in
// nanoseconds of this machine's parser, roughly.
qint64 estimatedQuadraticParseCost(QStringView chunkText);

// Whether the chunk should be shown as plain text instead of parsed: its extra work is more
// than twice what parsing text of its size costs anyway, plus a small allowance.
bool exceedsParseWorkBound(QStringView chunkText);
