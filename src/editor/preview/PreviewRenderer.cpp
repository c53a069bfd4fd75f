/*
 * Turns note text into a flat list of preview blocks and reuses the views of chunks whose text has
 * not changed. A render normalizes line ends, splits the text into chunks, takes what the cache or
 * the miss handler supplies, and parses the remainder in a single call. Parsed chunks get line
 * ranges relative to their own start; a final pass makes these absolute and adds spacing. Cache
 * entries double as working state during a render: their counters tell which occurrence comes
 * next, and the closing sweep resets them. Pending previews skip both the parser and the cache.
 */
#include "editor/preview/PreviewRenderer.h"

#include "editor/preview/BlockStartLines.h"
#include "editor/preview/MarkdownBlockParser.h"
#include "editor/preview/PreviewChunks.h"
#include "editor/preview/PreviewReferences.h"
#include "editor/preview/SearchHighlighter.h"

#include <QVarLengthArray>

#include <algorithm>
#include <memory>

namespace {

// Line ranges of a chunk's blocks: from each block's first source line to the line before the
// next block (the last to the chunk's end). When the parser's lines are unusable, the block
// starts of the quick scan serve when their count matches, else every block covers the chunk.
// Memos for many blocks in one allocation; each block's memo shares the owner of them all.
class MemoArena
{
public:
    // The count is the upper limit for calls of next(). Ownership is that of the whole array, so a
    // single surviving memo keeps the others allocated too.
    explicit MemoArena(qsizetype count) : m_memos(std::make_shared<PreviewItemMemo[]>(size_t(count))) {}
    std::shared_ptr<PreviewItemMemo> next() { return {m_memos, &m_memos[m_used++]}; }

private:
    std::shared_ptr<PreviewItemMemo[]> m_memos;
    size_t m_used = 0;
};

QList<CachedBlock> placeBlocks(const QList<MarkdownBlockParser::Block> &parsed, QStringView chunkText,
                               int lineCount, MemoArena &memos)
{
    const int lastLine = lineCount - 1;
    QVarLengthArray<int, 16> starts;
    bool usable = true;
    for (const MarkdownBlockParser::Block &b : parsed) {
        if (b.firstLine < 0 || b.firstLine > lastLine || (!starts.isEmpty() && b.firstLine <= starts.last())) {
            usable = false;
            break;
        }
        starts.append(b.firstLine);
    }
    if (!usable) {
        const QList<int> found = findBlockStartLines(chunkText.toString().split(u'\n'));
        starts.clear();
        // On a different count the starts stay empty, since they could not be paired with the
        // parsed blocks by index.
        if (found.size() == parsed.size())
            starts.append(found.constData(), found.size());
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
        block.memo = memos.next();
        blocks.append(std::move(block));
    }
    return blocks;
}

PreviewView pendingView(int lineCount)
{
    auto node = std::make_shared<PreviewNode>();
    node->kind = PreviewNodeKind::Paragraph;
    node->firstLine = 0;
    node->lastLine = std::max(0, lineCount - 1);
    PreviewInline run;
    run.text = QStringLiteral("正在生成预览…");
    node->inlines.append(run);
    return node;
}

// The list comes in by value, so replacing the memos leaves the caller's blocks with theirs, while
// the views stay shared.
QList<CachedBlock> withNewMemos(QList<CachedBlock> blocks)
{
    MemoArena memos(blocks.size());
    for (CachedBlock &b : blocks)
        b.memo = memos.next();
    return blocks;
}

}  // namespace

// Works in three passes: collect from cache and handler, parse what is left, then assemble in text
// order. A render that bypasses the cache leaves it wholly untouched, its counters and config key
// included.
QList<PreviewBlock> renderMarkdownBlocks(const QString &text, PreviewRenderCache &cache,
                                         const PreviewRenderConfig &config, const QString &configKey,
                                         SearchHighlighter *highlighter,
                                         const std::function<void(const QList<int> &)> &onHitBlocks,
                                         const PreviewMissHandler &onMiss)
{
    const double fontSize = config.paragraph.fontSizeOr16();
    const double lineHeight = config.paragraph.lineHeightOr16();
    // The chunk views point into this string, so it has to live until parsing is done.
    const QString normalized = normalizeLineEnds(text);
    const bool hasDefinitions = hasReferenceDefinition(normalized);
    // A reference definition can change how other chunks render, so a chunk's text alone would no
    // longer be a sufficient key.
    const bool useCache = highlighter == nullptr && !hasDefinitions;

    if (useCache) {
        if (cache.configKey != configKey) {
            cache.chunks.clear();
            cache.configKey = configKey;
        }
        cache.hits = 0;
        cache.misses = 0;
    }
    const QList<PreviewChunkSpan> chunks = scanChunkSpans(normalized);
    QList<QStringView> texts;
    texts.reserve(chunks.size());
    for (const PreviewChunkSpan &chunk : chunks)
        texts.append(QStringView(normalized).sliced(chunk.start, chunk.end - chunk.start));
    MarkdownBlockParser parser;

    // First what the cache and the miss handler give; the rest is parsed in one go.
    struct Slot
    {
        QList<CachedBlock> blocks;
        bool pending = false;
        int sameAs = -1;  // a chunk of the same text parsed in this render
    };
    QList<Slot> chunkBlocks(chunks.size());
    if (useCache)
        cache.chunks.reserve(cache.chunks.size() + chunks.size());
    // Keys are copies of the text, because the cache outlives the normalized string.
    QList<QString> keys(useCache ? chunks.size() : 0);
    QList<int> toParse;
    for (qsizetype index = 0; index < chunks.size(); ++index) {
        Slot &slot = chunkBlocks[index];
        if (!useCache) {
            toParse.append(int(index));
            continue;
        }
        keys[index] = texts.at(index).toString();
        const QString &key = keys.at(index);
        const auto it = cache.chunks.find(key);
        // An earlier chunk of this render has the same text but is not parsed yet. Only its index
        // is noted here; the blocks are copied during assembly.
        if (it != cache.chunks.end() && it->parsing >= 0) {
            slot.sameAs = it->parsing;
            ++cache.hits;
        } else if (it != cache.chunks.end()) {
            // The n-th occurrence of a text takes the n-th entry with its memos; an occurrence
            // beyond those shares the views but gets memos of its own.
            CachedChunk &entry = it.value();
            // With two cached occurrences, the third one in the text is appended as entry 2. An
            // entry that is not being parsed has at least one occurrence, so front() is valid.
            if (entry.used >= entry.occurrences.size())
                entry.occurrences.append(withNewMemos(entry.occurrences.front()));
            slot.blocks = entry.occurrences.at(entry.used++);
            ++cache.hits;
        } else if (std::optional<PreviewChunkSupply> supplied =
                       onMiss ? onMiss(key, chunks.at(index).lineCount, int(index)) : std::nullopt) {
            slot.blocks = std::move(supplied->blocks);
            slot.pending = supplied->pending;
            if (!slot.pending) {
                ++cache.misses;
                cache.chunks.insert(key, CachedChunk{{slot.blocks}, 1});
            }
        } else {
            // The empty entry marks the text as being parsed, so that later occurrences find it
            // and the text is parsed once.
            cache.chunks.insert(key, CachedChunk{{}, 0, int(index)});
            toParse.append(int(index));
        }
    }

    QList<QStringView> parseTexts;
    parseTexts.reserve(toParse.size());
    for (int index : toParse)
        parseTexts.append(texts.at(index));
    // Block indexes in the whole note are not known until assembly, so hits are kept as pairs and
    // converted at the end.
    QList<std::pair<int, int>> hits;  // chunk, block within it
    const auto onHits = [&](int chunk, int blockInChunk, int count) {
        // The parser counts chunks within the list it was given; toParse leads back to the index
        // in the note. A block with three hits is entered three times.
        for (int i = 0; i < count; ++i)
            hits.append({toParse.at(chunk), blockInChunk});
    };
    // A note with definitions bypasses the cache: every chunk is parsed, so the note as a whole.
    const QList<QList<MarkdownBlockParser::Block>> parsed = hasDefinitions
        ? parser.parseNote(parseTexts, highlighter, onHits)
        : parser.parseChunks(parseTexts, nullptr, highlighter, onHits);
    qsizetype parsedBlocks = 0;
    for (const QList<MarkdownBlockParser::Block> &chunkParsed : parsed)
        parsedBlocks += chunkParsed.size();
    MemoArena memos(parsedBlocks);
    for (qsizetype k = 0; k < toParse.size(); ++k) {
        const int index = toParse.at(k);
        chunkBlocks[index].blocks =
            placeBlocks(parsed.at(k), parseTexts.at(k), chunks.at(index).lineCount, memos);
        if (useCache) {
            ++cache.misses;
            CachedChunk &entry = cache.chunks[keys.at(index)];
            // Completes the entry made in the first pass. The chunk that was parsed takes the
            // first occurrence, hence used starts at 1.
            entry.occurrences = {chunkBlocks[index].blocks};
            entry.used = 1;
            entry.parsing = -1;
        }
    }

    QList<PreviewBlock> blocks;
    blocks.reserve(chunks.size());
    QList<int> firstBlockOf(chunks.size());
    for (qsizetype index = 0; index < chunks.size(); ++index) {
        const PreviewChunkSpan &chunk = chunks.at(index);
        Slot &slot = chunkBlocks[index];
        // The chunk referred to comes earlier and has its blocks by now. Here the list is exactly
        // as long as used, so the appended copy is the one taken.
        if (slot.sameAs >= 0) {
            CachedChunk &entry = cache.chunks[keys.at(index)];
            entry.occurrences.append(withNewMemos(chunkBlocks.at(slot.sameAs).blocks));
            slot.blocks = entry.occurrences.at(entry.used++);
        }
        firstBlockOf[index] = int(blocks.size());
        const QList<CachedBlock> &cached = slot.blocks;
        for (int j = 0; j < cached.size(); ++j) {
            const CachedBlock &c = cached.at(j);
            PreviewBlock block;
            block.view = c.view;
            // Only the last block of a chunk carries the blank lines after it: size 16, line
            // height 1.5 and 2 blank lines give 48.
            block.bottomSpacing = j == cached.size() - 1 ? fontSize * lineHeight * chunk.blankLinesAfter : 0.0;
            block.firstLine = c.firstLine + chunk.firstLine;
            block.lastLine = c.lastLine + chunk.firstLine;
            block.memo = useCache && !slot.pending ? c.memo : nullptr;
            block.chunkFirstLine = chunk.firstLine;
            block.pending = slot.pending;
            blocks.append(std::move(block));
        }
    }

    if (useCache) {
        // Only the chunks of this render stay.
        for (auto it = cache.chunks.begin(); it != cache.chunks.end();) {
            // A count of 0 means no chunk of this render had the text. For the others, surplus
            // occurrences go and the count restarts, so the next render hands out the memos from
            // the first occurrence again.
            if (it->used == 0) {
                it = cache.chunks.erase(it);
            } else {
                if (it->occurrences.size() > it->used)
                    it->occurrences.resize(it->used);
                it->used = 0;
                ++it;
            }
        }
    }
    if (onHitBlocks) {
        QList<int> hitBlocks;
        hitBlocks.reserve(hits.size());
        // If chunk 0 has 2 blocks, a hit in block 2 of chunk 1 becomes index 2 + 2 = 4.
        for (const auto &[chunk, block] : hits)
            hitBlocks.append(firstBlockOf.at(chunk) + block);
        onHitBlocks(hitBlocks);
    }
    return blocks;
}

// Must agree with the choice made in a render. A list holding only empty keywords also counts,
// since renderPreview creates a highlighter for it.
bool previewRenderBypassesCache(const QString &text, const QStringList &keywords)
{
    return !keywords.isEmpty() || hasReferenceDefinition(normalizeLineEnds(text));
}

// Shares the line placement with full renders, so blocks built ahead get the same ranges.
// lineCount must fit the text, as starts beyond it are rejected.
QList<CachedBlock> buildChunkBlocks(const QString &chunkText, int lineCount)
{
    MarkdownBlockParser parser;
    const QList<MarkdownBlockParser::Block> parsed = parser.parseChunk(chunkText);
    MemoArena memos(parsed.size());
    return placeBlocks(parsed, chunkText, lineCount, memos);
}

QList<CachedBlock> pendingChunkBlocks(int lineCount)
{
    CachedBlock block;
    block.view = pendingView(lineCount);
    block.firstLine = 0;
    block.lastLine = std::max(0, lineCount - 1);
    block.memo = std::make_shared<PreviewItemMemo>();
    return {block};
}

// Uses the spacing formula of a real render, so the gaps between chunks match. The blocks have no
// memos, and the result has no highlighter or hits.
PreviewRenderResult pendingPreview(const QString &text, const PreviewRenderConfig &config)
{
    const double spacing = config.paragraph.fontSizeOr16() * config.paragraph.lineHeightOr16();
    PreviewRenderResult result;
    for (const PreviewChunkSpan &chunk : scanChunkSpans(normalizeLineEnds(text))) {
        PreviewBlock block;
        block.view = pendingView(chunk.lineCount);
        block.bottomSpacing = spacing * chunk.blankLinesAfter;
        block.firstLine = chunk.firstLine;
        block.lastLine = chunk.firstLine + std::max(0, chunk.lineCount - 1);
        block.chunkFirstLine = chunk.firstLine;
        block.pending = true;
        result.blocks.append(std::move(block));
    }
    return result;
}

PreviewRenderResult renderPreview(const QString &text, PreviewRenderCache &cache, const PreviewRenderConfig &config,
                                  const QString &configKey, const QStringList &keywords, int currentHitIndex,
                                  const PreviewMissHandler &onMiss)
{
    PreviewRenderResult result;
    if (!keywords.isEmpty())
        result.highlighter = std::make_shared<SearchHighlighter>(keywords, currentHitIndex);
    result.blocks = renderMarkdownBlocks(text, cache, config, configKey, result.highlighter.get(),
                                         [&result](const QList<int> &hits) { result.hitToBlock = hits; }, onMiss);
    // Read after the render, because the highlighter counts while the text is parsed.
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
