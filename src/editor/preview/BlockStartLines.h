#pragma once

#include <QList>
#include <QStringList>

// The kind of top-level block open during the block-start scan.
enum class OpenBlock { None, Paragraph, List, Quote, Fenced, Heading, Rule };

// Indices (relative to the chunk) of the lines of one chunk that start a top-level block: a quick
// scan of the block structure, used when the parser gives no source lines for a chunk's blocks.
QList<int> findBlockStartLines(const QStringList &lines);
