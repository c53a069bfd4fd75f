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

QStringList splitPreviewLines(const QString &text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    return normalized.split(u'\n');
}

QList<PreviewChunk> splitIntoChunks(const QString &text)
{
    const QStringList lines = splitPreviewLines(text);
    QList<PreviewChunk> chunks;
    PreviewChunk current;
    int pendingBlank = 0;
    std::optional<FenceRun> fence;

    const auto emitCurrent = [&](int blankAfter) {
        current.blankLinesAfter = blankAfter;
        chunks.append(std::move(current));
        current = PreviewChunk();
    };
    const auto join = [&](const QString &line, int index) {
        if (current.lines.isEmpty())
            current.firstLine = index;
        current.lines.append(line);
    };

    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (fence) {
            join(line, i);
            if (closesFence(line, *fence))
                fence.reset();
            continue;
        }
        if (const std::optional<FenceRun> opening = fenceOpening(line)) {
            if (pendingBlank > 0 && !current.lines.isEmpty())
                emitCurrent(pendingBlank);
            pendingBlank = 0;
            fence = opening;
            join(line, i);
            continue;
        }
        if (isBlank(line)) {
            if (!current.lines.isEmpty())
                ++pendingBlank;
            continue;
        }
        if (pendingBlank > 0 && !current.lines.isEmpty())
            emitCurrent(pendingBlank);
        pendingBlank = 0;
        join(line, i);
    }
    if (!current.lines.isEmpty())
        emitCurrent(0);
    return chunks;
}
