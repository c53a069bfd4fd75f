#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A run of lines of the note that the preview renders on its own: chunks are cut at blank lines
// outside fenced code.
struct PreviewChunk
{
    QStringList lines;        // as they stand in the text, untrimmed
    int blankLinesAfter = 0;  // blank lines between this chunk and the next; 0 for the last
    int firstLine = 0;        // index of the chunk's first line in the text

    QString text() const { return lines.join(u'\n'); }
    int lastLine() const { return firstLine + int(lines.size()) - 1; }
    bool operator==(const PreviewChunk &) const = default;
};

// Line ends "\r\n" and "\r" count as "\n". Blank lines before the first and after the last chunk
// are not counted; blank lines inside a fence never split it.
QList<PreviewChunk> splitIntoChunks(const QString &text);

// The text's lines after line-end normalisation.
QStringList splitPreviewLines(const QString &text);
