#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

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

// The same chunks as places in the text after normalizeLineEnds: the chunk's text (its lines
// joined by "\n") is text[start, end).
struct PreviewChunkSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
    int firstLine = 0;
    int lineCount = 0;
    int blankLinesAfter = 0;

    bool operator==(const PreviewChunkSpan &) const = default;
};
QList<PreviewChunkSpan> scanChunkSpans(QStringView normalizedText);

// "\r\n" and then every other "\r" replaced by "\n" (the text itself when it holds no "\r").
QString normalizeLineEnds(const QString &text);
