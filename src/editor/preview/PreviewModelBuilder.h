#pragma once

#include "editor/preview/PreviewRenderer.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QThreadPool;

// Renders the preview without letting the parser hold up the UI thread. Chunks the cache holds
// and small chunks are rendered at once; a chunk too large to parse here in a few milliseconds
// (a huge table row, a long line of markup the parser takes quadratic time for) is built on a
// worker and stands as a pending block until then. A finished chunk is kept only while some
// render still asks for it, so what the worker built for text that changed meanwhile is dropped;
// built() then asks for a new render, which finds the chunk ready. Renders that bypass the cache
// (search keywords, reference definitions) go to the worker whole once the text is large, and
// their result is used only when it was made for the very text, keywords and configuration of
// the latest render. UI thread only; the worker gets copies of its input.
class PreviewModelBuilder : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString text;
        PreviewRenderConfig config;
        QString configKey;
        QStringList keywords;
        int currentHit = -1;
    };

    // Chunks up to maxChunkChars (UTF-16 units) parse at once while the misses of one render
    // stay within maxInlineChars; renders that bypass the cache run here up to maxInlineChars.
    struct Budget
    {
        qsizetype maxChunkChars = 4096;
        qsizetype maxInlineChars = 16384;
    };

    // Jobs run on the given pool, or on the preview's own single worker.
    explicit PreviewModelBuilder(QObject *parent = nullptr, QThreadPool *pool = nullptr);
    ~PreviewModelBuilder() override;

    void setBudget(Budget budget) { m_budget = budget; }

    // The render to show now; none when the blocks shown already are the best there is (a
    // whole render still on the worker after an earlier one was shown).
    std::optional<PreviewRenderResult> render(const Request &request);

    PreviewRenderCache &cache() { return m_cache; }
    // Whether the worker has work under way.
    bool isBuilding() const { return m_building; }
    // Chunks the latest render still waits for.
    int pendingChunkCount() const { return int(m_wanted.size()); }
    // Results of the worker dropped because the text changed before they came.
    int discardedCount() const { return m_discarded; }

Q_SIGNALS:
    // Something the latest render waited for is ready: render again.
    void built();

private:
    struct ChunkOrder
    {
        QString text;
        int lineCount = 0;
    };
    using ChunkResults = QHash<QString, QList<CachedBlock>>;

    void startWork();
    QFuture<void> buildChunks(QList<ChunkOrder> orders);
    QFuture<void> buildWhole(Request request);
    static bool sameRender(const Request &a, const Request &b);

    QThreadPool *m_pool;
    Budget m_budget;
    PreviewRenderCache m_cache;
    QHash<QString, int> m_wanted;  // chunk text -> line count, still to build
    ChunkResults m_ready;          // built chunks not yet taken by a render
    std::optional<Request> m_wholeWanted;
    std::optional<Request> m_wholeReadyFor;
    PreviewRenderResult m_wholeReady;
    bool m_wholeShown = false;  // a whole render of the worker (or a pending one) is on screen
    bool m_building = false;
    int m_discarded = 0;
};
