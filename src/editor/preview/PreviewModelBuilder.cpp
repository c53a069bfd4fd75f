#include "editor/preview/PreviewModelBuilder.h"

#include "core/Async.h"
#include "editor/preview/MarkdownBlockParser.h"

#include <QDebug>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace {

// One worker for every preview: its jobs run one after the other. Never destroyed, so that
// quitting does not wait for a parse that may take seconds.
QThreadPool *previewPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

// A job takes chunks in text order until it holds this much text, so that results come in steps
// and one slow chunk holds up few others.
constexpr qsizetype kJobChars = 65536;

}  // namespace

PreviewModelBuilder::PreviewModelBuilder(QObject *parent, QThreadPool *pool)
    : QObject(parent), m_pool(pool ? pool : previewPool())
{
}

PreviewModelBuilder::~PreviewModelBuilder() = default;

bool PreviewModelBuilder::sameRender(const Request &a, const Request &b)
{
    return a.text == b.text && a.keywords == b.keywords && a.configKey == b.configKey;
}

std::optional<PreviewRenderResult> PreviewModelBuilder::render(const Request &request)
{
    // Parses never overlap; while the worker parses, this thread parses nothing and waits for
    // nothing: every chunk it would parse goes to the worker too.
    QRecursiveMutex &parseLock = MarkdownBlockParser::parseLock();
    const bool mayParse = parseLock.tryLock();
    const auto unlock = qScopeGuard([&] {
        if (mayParse)
            parseLock.unlock();
    });
    if (previewRenderBypassesCache(request.text, request.keywords)) {
        m_discarded += int(m_ready.size());
        m_ready.clear();
        m_wanted.clear();
        if (mayParse && request.text.size() <= m_budget.maxInlineChars) {
            m_wholeWanted.reset();
            m_wholeShown = false;
            return renderPreview(request.text, m_cache, request.config, request.configKey, request.keywords,
                                 request.currentHit);
        }
        if (m_wholeReadyFor && sameRender(*m_wholeReadyFor, request)) {
            m_wholeWanted.reset();
            m_wholeShown = true;
            return m_wholeReady;
        }
        m_wholeWanted = request;
        startWork();
        if (m_wholeShown)
            return std::nullopt;
        m_wholeShown = true;
        return pendingPreview(request.text, request.config);
    }

    m_wholeWanted.reset();
    m_wholeShown = false;
    qsizetype budget = mayParse ? m_budget.maxInlineChars : 0;
    QHash<QString, int> wanted;
    const PreviewMissHandler onMiss = [&](const QString &chunk, int lineCount, int) -> std::optional<PreviewChunkSupply> {
        const auto ready = m_ready.find(chunk);
        if (ready != m_ready.end()) {
            PreviewChunkSupply supply{std::move(ready.value()), false};
            m_ready.erase(ready);
            return supply;
        }
        if (chunk.size() <= m_budget.maxChunkChars && chunk.size() <= budget) {
            budget -= chunk.size();
            return std::nullopt;  // parsed at once
        }
        wanted.insert(chunk, lineCount);
        return PreviewChunkSupply{pendingChunkBlocks(lineCount), true};
    };
    PreviewRenderResult result =
        renderPreview(request.text, m_cache, request.config, request.configKey, {}, request.currentHit, onMiss);
    // Whatever this render did not take belongs to text that is gone.
    m_discarded += int(m_ready.size());
    m_ready.clear();
    m_wanted = std::move(wanted);
    startWork();
    return result;
}

void PreviewModelBuilder::startWork()
{
    if (m_building)
        return;  // the job under way starts the next when it ends
    if (m_wholeWanted) {
        m_building = true;
        buildWhole(*m_wholeWanted);
        return;
    }
    if (m_wanted.isEmpty())
        return;
    QList<ChunkOrder> orders;
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it)
        orders.append({it.key(), it.value()});
    // Smaller chunks first: they are done soon, and the slow shapes are the large ones.
    std::sort(orders.begin(), orders.end(),
              [](const ChunkOrder &a, const ChunkOrder &b) { return a.text.size() < b.text.size(); });
    QList<ChunkOrder> job;
    qsizetype chars = 0;
    for (const ChunkOrder &order : orders) {
        if (!job.isEmpty() && chars + order.text.size() > kJobChars)
            break;
        chars += order.text.size();
        job.append(order);
    }
    m_building = true;
    buildChunks(std::move(job));
}

QFuture<void> PreviewModelBuilder::buildChunks(QList<ChunkOrder> orders)
{
    QFuture<ChunkResults> job = QtConcurrent::run(m_pool, [orders] {
        ChunkResults out;
        for (const ChunkOrder &order : orders)
            out.insert(order.text, buildChunkBlocks(order.text, order.lineCount));
        return out;
    });
    ChunkResults results;
    try {
        results = co_await inContext(this, std::move(job));
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Preview build failed: ") + QString::fromUtf8(e.what());
    }
    m_building = false;
    bool useful = false;
    for (auto it = results.begin(); it != results.end(); ++it) {
        if (m_wanted.remove(it.key()) > 0) {
            m_ready.insert(it.key(), std::move(it.value()));
            useful = true;
        } else {
            ++m_discarded;
        }
    }
    // A chunk that failed to build is not asked for again until a render wants it anew.
    for (const ChunkOrder &order : orders)
        m_wanted.remove(order.text);
    startWork();
    if (useful)
        Q_EMIT built();
}

QFuture<void> PreviewModelBuilder::buildWhole(Request request)
{
    QFuture<PreviewRenderResult> job = QtConcurrent::run(m_pool, [request] {
        PreviewRenderCache scratch;
        return renderPreview(request.text, scratch, request.config, request.configKey, request.keywords,
                             request.currentHit);
    });
    std::optional<PreviewRenderResult> result;
    try {
        result = co_await inContext(this, std::move(job));
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Preview build failed: ") + QString::fromUtf8(e.what());
    }
    m_building = false;
    const bool current = m_wholeWanted && sameRender(*m_wholeWanted, request);
    if (result && current) {
        m_wholeReady = std::move(*result);
        m_wholeReadyFor = request;
        m_wholeWanted.reset();
    } else if (result) {
        ++m_discarded;
    } else if (current) {
        m_wholeWanted.reset();
    }
    startWork();
    if (result && current)
        Q_EMIT built();
}
