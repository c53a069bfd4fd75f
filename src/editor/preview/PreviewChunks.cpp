/*
 * Cuts text into chunks in one pass over its lines, keeping only offsets; splitIntoChunks
 * normalizes the line ends first and then copies each span's lines out. A chunk stays open across
 * blank lines until a nonblank line shows that they separate two chunks.
 */
#include "editor/preview/PreviewChunks.h"

#include "editor/preview/MarkdownFence.h"

#include <optional>

namespace {

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

}  // namespace

QString normalizeLineEnds(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString normalized = text;
    // Pairs go first: replacing the single "\r" first would turn "\r\n" into two line ends, a
    // blank line too many.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    return normalized;
}

QList<PreviewChunkSpan> scanChunkSpans(QStringView text)
{
    QList<PreviewChunkSpan> chunks;
    PreviewChunkSpan current;
    int pendingBlank = 0;
    std::optional<FenceRun> fence;

    const auto emitCurrent = [&](int blankAfter) {
        current.blankLinesAfter = blankAfter;
        chunks.append(current);
        current = PreviewChunkSpan();
    };
    const auto join = [&](qsizetype start, qsizetype end, int index) {
        if (current.lineCount == 0) {
            current.start = start;
            current.firstLine = index;
        }
        current.end = end;
        ++current.lineCount;
    };

    qsizetype start = 0;
    // A final "\n" yields one more, empty line, and empty text counts as one blank line, giving no
    // chunk.
    for (int index = 0;; ++index) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = text.size();
        const QStringView line = text.mid(start, end - start);

        if (fence) {
            join(start, end, index);
            if (closesFence(line, *fence))
                fence.reset();
        } else if (const std::optional<FenceRun> opening = fenceOpening(line)) {
            // Without a blank line before it, a fence joins the paragraph above in one chunk.
            if (pendingBlank > 0 && current.lineCount > 0)
                emitCurrent(pendingBlank);
            pendingBlank = 0;
            fence = opening;
            join(start, end, index);
        } else if (isBlank(line)) {
            if (current.lineCount > 0)
                ++pendingBlank;
        } else {
            if (pendingBlank > 0 && current.lineCount > 0)
                emitCurrent(pendingBlank);
            pendingBlank = 0;
            join(start, end, index);
        }

        if (last)
            break;
        start = end + 1;
    }
    // Trailing blanks are dropped here, except in an unclosed fence, which has already joined
    // every line to the end.
    if (current.lineCount > 0)
        emitCurrent(0);
    return chunks;
}

QList<PreviewChunk> splitIntoChunks(const QString &text)
{
    const QString normalized = normalizeLineEnds(text);
    QList<PreviewChunk> chunks;
    for (const PreviewChunkSpan &span : scanChunkSpans(normalized)) {
        PreviewChunk chunk;
        chunk.lines = normalized.mid(span.start, span.end - span.start).split(u'\n');
        chunk.firstLine = span.firstLine;
        chunk.blankLinesAfter = span.blankLinesAfter;
        chunks.append(std::move(chunk));
    }
    return chunks;
}
