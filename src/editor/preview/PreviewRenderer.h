#pragma once

#include "editor/preview/PreviewConfig.h"
#include "editor/preview/PreviewModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SearchHighlighter;

// The list item a view built for one block, kept so that an unchanged block gets the identical
// item again. Each occurrence of a block in the note has its own memo: identical chunks share
// their immutable view, never an item.
struct PreviewItemMemo
{
    QPointer<QObject> item;  // not owned; clears itself when the item is destroyed
    std::optional<double> bottomSpacing;

    // The item when it was built with this spacing and still exists.
    QObject *itemFor(double spacing) const
    {
        return item && bottomSpacing && *bottomSpacing == spacing ? item.data() : nullptr;
    }
    void store(QObject *built, double spacing)
    {
        item = built;
        bottomSpacing = spacing;
    }
};

// One block of a cached chunk; lines relative to the chunk's first line.
struct CachedBlock
{
    PreviewView view;
    int firstLine = 0;
    int lastLine = 0;
    std::shared_ptr<PreviewItemMemo> memo;
};

// One block of the rendered note.
struct PreviewBlock
{
    PreviewView view;
    double bottomSpacing = 0;
    int firstLine = 0;  // absolute line indices in the text
    int lastLine = 0;
    std::shared_ptr<PreviewItemMemo> memo;  // none when the render bypassed the cache
    int chunkFirstLine = 0;  // add to the line numbers inside the view for absolute lines
    bool pending = false;    // a stand-in while the chunk's model is still being built
};

// The blocks of one chunk text, one list per occurrence of the text in the note (in text order);
// occurrences share their views and each has its own memos.
struct CachedChunk
{
    QList<QList<CachedBlock>> occurrences;
    int used = 0;      // occurrences taken by the render under way
    int parsing = -1;  // while the render under way parses the text: the chunk it parses
};

// Rendered chunks of the last cached render, by chunk text (lines joined by "\n").
struct PreviewRenderCache
{
    QHash<QString, CachedChunk> chunks;
    QString configKey;
    int hits = 0;
    int misses = 0;
};

// What stands for a chunk the cache does not hold, instead of parsing it here: blocks built
// elsewhere (kept in the cache) or a stand-in (pending, never cached).
struct PreviewChunkSupply
{
    QList<CachedBlock> blocks;
    bool pending = false;
};
// Asked for each chunk the cache misses (cached renders only), with the chunk's text, its line
// count and its index among the chunks; none parses the chunk at once.
using PreviewMissHandler =
    std::function<std::optional<PreviewChunkSupply>(const QString &chunkText, int lineCount, int chunkIndex)>;

// Renders the text chunk by chunk into blocks. The cache is used unless a highlighter is given
// (search hits must see every chunk) or the text has reference definitions; a cache whose config
// key differs from the given key is emptied first. onHitBlocks, when given, is called once with
// the block index of every search hit, in hit order.
QList<PreviewBlock> renderMarkdownBlocks(const QString &text, PreviewRenderCache &cache,
                                         const PreviewRenderConfig &config, const QString &configKey,
                                         SearchHighlighter *highlighter = nullptr,
                                         const std::function<void(const QList<int> &)> &onHitBlocks = {},
                                         const PreviewMissHandler &onMiss = {});

// Whether a render of the text bypasses the cache (keywords, or reference definitions).
bool previewRenderBypassesCache(const QString &text, const QStringList &keywords);

// The blocks of one chunk as a fresh parse gives them (each with a new memo); used by renders and
// by workers that build chunks ahead of them.
QList<CachedBlock> buildChunkBlocks(const QString &chunkText, int lineCount);

// One stand-in block covering a chunk's lines, shown while the chunk is being built.
QList<CachedBlock> pendingChunkBlocks(int lineCount);

// What one render leaves for the editor and the preview pane.
struct PreviewRenderResult
{
    QList<PreviewBlock> blocks;
    std::shared_ptr<SearchHighlighter> highlighter;  // none without keywords
    int hitCount = 0;
    QList<int> hitToBlock;  // per hit, in hit order: the index of its block
    QSet<int> blocksWithHits;
};

// Renders the text with a new highlighter for the keywords (none when the list is empty) whose
// current hit is currentHitIndex.
PreviewRenderResult renderPreview(const QString &text, PreviewRenderCache &cache, const PreviewRenderConfig &config,
                                  const QString &configKey, const QStringList &keywords, int currentHitIndex,
                                  const PreviewMissHandler &onMiss = {});
// Every chunk of the text as a pending stand-in: what a render shows before any chunk is built.
PreviewRenderResult pendingPreview(const QString &text, const PreviewRenderConfig &config);

// The block holding the line: none (-1) without blocks, 0 when the first block starts at or after
// the line, else the last block whose first line is at most the line.
int previewBlockForLine(const QList<PreviewBlock> &blocks, int line);
