#pragma once

#include <QByteArrayView>

// Whether JSON text nests arrays and objects deeper than maxDepth (a top-level object or array
// is depth 1). Brackets inside strings do not count. Meant to run before a parser, whose copies,
// writes and frees of a value recurse once per level: the text need not be valid JSON, and on
// every valid prefix it counts exactly what a parser would open.
bool jsonNestsDeeperThan(QByteArrayView text, int maxDepth);
