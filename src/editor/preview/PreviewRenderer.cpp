#include "editor/preview/PreviewRenderer.h"

#include "editor/preview/BlockStartLines.h"
#include "editor/preview/MarkdownBlockParser.h"
#include "editor/preview/PreviewChunks.h"
#include "editor/preview/SearchHighlighter.h"

#include <algorithm>

namespace {

// Line ranges of a chunk's blocks: from each block's first source line to the line before the
// next block (the last to the chunk's end). When the parser's lines are unusable, the block
// starts of the quick scan serve when their count matches, else every block covers the chunk.
QList<CachedBlock> placeBlocks(const QList<MarkdownBlockParser::Block> &parsed, const PreviewChunk &chunk)
{
    const int lastLine = int(chunk.lines.size()) - 1;
    QList<int> starts;
    bool usable = true;
    for (const MarkdownBlockParser::Block &b : parsed) {
        if (b.firstLine < 0 || b.firstLine > lastLine || (!starts.isEmpty() && b.firstLine <= starts.last())) {
            usable = false;
            break;
        }
        starts.append(b.firstLine);
    }
    if (!usable) {
        starts = findBlockStartLines(chunk.lines);
        if (starts.size() != parsed.size())
            starts.clear();
    }

    QList<CachedBlock> blocks;
    blocks.reserve(parsed.size());
    for (int j = 0; j < parsed.size(); ++j) {
        CachedBlock block;
        block.view = parsed[j].view;
        if (starts.isEmpty()) {
            block.firstLine = 0;
            block.lastLine = lastLine;
        } else {
            block.firstLine = starts[j];
            block.lastLine = j + 1 < starts.size() ? starts[j + 1] - 1 : lastLine;
        }
        block.memo = std::make_shared<PreviewItemMemo>();
        blocks.append(std::move(block));
    }
    return blocks;
}

QList<CachedBlock> withNewMemos(QList<CachedBlock> blocks)
{
    for (CachedBlock &b : blocks)
        b.memo = std::make_shared<PreviewItemMemo>();
    return blocks;
}

}  // namespace

QList<PreviewBlock> renderMarkdownBlocks(const QString &text, PreviewRenderCache &cache,
                                         const PreviewRenderConfig &config, const QString &configKey,
                                         SearchHighlighter *highlighter,
                                         const std::function<void(const QList<int> &)> &onHitBlocks)
{
    const double fontSize = config.paragraph.fontSizeOr16();
    const double lineHeight = config.paragraph.lineHeightOr16();
    const bool hasDefinitions = hasReferenceDefinition(text);
    const bool useCache = highlighter == nullptr && !hasDefinitions;

    if (useCache) {
        if (cache.configKey != configKey) {
            cache.chunks.clear();
            cache.configKey = configKey;
        }
        cache.hits = 0;
        cache.misses = 0;
    }
    QHash<QString, QList<QList<CachedBlock>>> previous = useCache ? std::move(cache.chunks)
                                                                  : QHash<QString, QList<QList<CachedBlock>>>();
    QHash<QString, QList<QList<CachedBlock>>> next;

    MarkdownBlockParser parser(hasDefinitions);
    const QList<PreviewChunk> chunks = splitIntoChunks(text);
    QList<PreviewBlock> blocks;
    QList<int> hitBlocks;

    for (const PreviewChunk &chunk : chunks) {
        const QString key = chunk.text();
        QList<CachedBlock> cached;
        bool found = false;
        if (useCache) {
            // The n-th occurrence of a text takes the n-th entry of the last render with its
            // memos; an occurrence beyond those shares the views but gets memos of its own.
            const auto seen = next.constFind(key);
            const int occurrence = seen == next.constEnd() ? 0 : int(seen->size());
            const auto it = previous.constFind(key);
            if (it != previous.constEnd()) {
                cached = occurrence < it->size() ? it->at(occurrence) : withNewMemos(it->front());
                found = true;
            } else if (seen != next.constEnd()) {
                cached = withNewMemos(seen->front());
                found = true;
            }
            if (found)
                ++cache.hits;
        }
        if (!found) {
            const int before = int(blocks.size());
            const auto onHits = [&hitBlocks, before](int blockInChunk, int hits) {
                for (int i = 0; i < hits; ++i)
                    hitBlocks.append(before + blockInChunk);
            };
            cached = placeBlocks(parser.parseChunk(key, highlighter, onHits), chunk);
            if (useCache)
                ++cache.misses;
        }
        if (useCache)
            next[key].append(cached);

        for (int j = 0; j < cached.size(); ++j) {
            const CachedBlock &c = cached[j];
            PreviewBlock block;
            block.view = c.view;
            block.bottomSpacing = j == cached.size() - 1 ? fontSize * lineHeight * chunk.blankLinesAfter : 0.0;
            block.firstLine = c.firstLine + chunk.firstLine;
            block.lastLine = c.lastLine + chunk.firstLine;
            block.memo = useCache ? c.memo : nullptr;
            block.chunkFirstLine = chunk.firstLine;
            blocks.append(std::move(block));
        }
    }

    if (useCache)
        cache.chunks = std::move(next);
    if (onHitBlocks)
        onHitBlocks(hitBlocks);
    return blocks;
}

PreviewRenderResult renderPreview(const QString &text, PreviewRenderCache &cache, const PreviewRenderConfig &config,
                                  const QString &configKey, const QStringList &keywords, int currentHitIndex)
{
    PreviewRenderResult result;
    if (!keywords.isEmpty())
        result.highlighter = std::make_shared<SearchHighlighter>(keywords, currentHitIndex);
    result.blocks = renderMarkdownBlocks(text, cache, config, configKey, result.highlighter.get(),
                                         [&result](const QList<int> &hits) { result.hitToBlock = hits; });
    result.hitCount = result.highlighter ? result.highlighter->hitCount() : 0;
    result.blocksWithHits = QSet<int>(result.hitToBlock.cbegin(), result.hitToBlock.cend());
    return result;
}

int previewBlockForLine(const QList<PreviewBlock> &blocks, int line)
{
    if (blocks.isEmpty())
        return -1;
    if (blocks.front().firstLine >= line)
        return 0;
    const auto it = std::upper_bound(blocks.cbegin(), blocks.cend(), line,
                                     [](int l, const PreviewBlock &b) { return l < b.firstLine; });
    return int(it - blocks.cbegin()) - 1;
}
