/*
 * Highlights code by running a JavaScript library on one worker thread and turning its HTML output
 * into spans over the original text. A request is answered from the cache, joined to an equal one
 * still running, or queued to the worker, which fills the cache and finishes the future. The
 * caller's side and the worker share one state object, whose mutex guards the cache, the pending
 * table, the engine pointer and the stop flag. The engine is loaded at the first request that
 * needs it, and destruction interrupts it before joining the thread.
 */
#include "editor/preview/CodeHighlighter.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QLoggingCategory>
#include <QMutex>
#include <QPromise>
#include <QThread>
#include <QDebug>

#include <mutex>

// Stands outside any namespace because Q_INIT_RESOURCE declares an external function and would not
// link from within one.
static void initHighlightResource()
{
    Q_INIT_RESOURCE(preview_highlight);
}

namespace {

constexpr const char *kScriptPath = ":/zelvo/preview/highlight.min.js";

// The engine's compiler warns about the library's own style; those lines say nothing about
// the notes.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
// Runs the earlier filter first so that its rules still hold and cannot switch the warning back on
// afterwards. The pointer is still null while installFilter passes the existing categories through
// this function.
void quietCompilerFilter(QLoggingCategory *category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0)
        category->setEnabled(QtWarningMsg, false);
}

// The NUL keeps the two parts apart: without it "c" + "pp" and "cp" + "p" would share the key
// "cpp".
QString cacheKey(const QString &language, const QString &code)
{
    return language + QChar(0) + code;
}

// Takes the entity without its '&' and ';', and appends to out only on success. Both "#x27" (hex
// 27) and "#39" (decimal) give an apostrophe.
bool decodeEntity(QStringView entity, QString &out)
{
    if (entity == u"amp")
        out += u'&';
    else if (entity == u"lt")
        out += u'<';
    else if (entity == u"gt")
        out += u'>';
    else if (entity == u"quot")
        out += u'"';
    else if (entity == u"apos")
        out += u'\'';
    else if (entity.startsWith(u'#')) {
        bool ok = false;
        const uint cp = entity.size() > 1 && (entity[1] == u'x' || entity[1] == u'X') ? entity.mid(2).toUInt(&ok, 16)
                                                                                    : entity.mid(1).toUInt(&ok, 10);
        if (!ok || cp == 0 || cp > 0x10FFFF)
            return false;
        const char32_t c = cp;
        out += QString::fromUcs4(&c, 1);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Rebuilds the plain text while keeping a stack of open classes; offsets count UTF-16 units of
// that text. `<span class="k">int</span> x` gives the text "int x" and one span {0, 3, ["k"]};
// text outside any span gets none. Markup of any other form gives nullopt.
std::optional<QList<CodeSpan>> parseHighlightMarkup(const QString &markup, const QString &code)
{
    static const QString open = QStringLiteral("<span class=\"");
    static const QString close = QStringLiteral("</span>");
    QList<CodeSpan> spans;
    QStringList stack;
    QString text;
    int segmentStart = 0;
    const auto flush = [&] {
        const int end = int(text.size());
        if (end > segmentStart && !stack.isEmpty()) {
            // Adjacent runs with equal class stacks become one span, as when one element closes
            // and another with the same class opens at once.
            if (!spans.isEmpty() && spans.last().classes == stack && spans.last().start + spans.last().length == segmentStart)
                spans.last().length += end - segmentStart;
            else
                spans.append({segmentStart, end - segmentStart, stack});
        }
        segmentStart = end;
    };

    const qsizetype n = markup.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = markup[i];
        if (c == u'<') {
            // The text so far must be recorded before the tag changes the stack, or it would get
            // the wrong classes.
            flush();
            if (QStringView(markup).mid(i).startsWith(open)) {
                const qsizetype quote = markup.indexOf(u'"', i + open.size());
                if (quote < 0 || quote + 1 >= n || markup[quote + 1] != u'>')
                    return std::nullopt;
                stack.append(markup.mid(i + open.size(), quote - i - open.size()));
                i = quote + 2;
            } else if (QStringView(markup).mid(i).startsWith(close)) {
                if (stack.isEmpty())
                    return std::nullopt;
                stack.removeLast();
                i += close.size();
            } else {
                return std::nullopt;
            }
        } else if (c == u'&') {
            const qsizetype semi = markup.indexOf(u';', i);
            if (semi < 0 || semi - i > 12 || !decodeEntity(QStringView(markup).mid(i + 1, semi - i - 1), text))
                return std::nullopt;
            i = semi + 1;
        } else {
            text += c;
            ++i;
        }
    }
    flush();
    // The offsets are only usable on the caller's code if the decoded text equals it exactly, so
    // any difference rejects the whole result.
    if (!stack.isEmpty() || text != code)
        return std::nullopt;
    return spans;
}

// ---- Worker ----

struct CodeHighlighter::Shared
{
    QString defaultLanguage;
    QThread thread;
    QObject *worker = nullptr;  // lives on the thread; deleted when it finishes

    mutable QMutex mutex;
    QCache<QString, CodeHighlight> cache{4'000'000};
    // Requests queued or running, by cache key; equal requests share the future held here.
    QHash<QString, QFuture<CodeHighlight>> pending;
    QJSEngine *engine = nullptr;  // set by the worker thread; guarded by mutex
    bool stopping = false;
};

namespace {

// The engine and the loaded library, made on the worker thread at the first request.
class HighlightWorker : public QObject
{
public:
    CodeHighlight run(const QString &language, const QString &code, QMutex &mutex, QJSEngine *&published,
                      const bool &stopping)
    {
        CodeHighlight result;
        result.language = language;
        // The length is tested first, so an oversized request does not load the engine.
        if (code.size() > CodeHighlighter::maxCodeLength || !ensureLoaded(mutex, published, stopping))
            return result;
        const QJSValue markup = m_function.call({QJSValue(language), QJSValue(code)});
        if (markup.isError()) {
            qDebug().noquote() << "Code highlight failed: " + markup.toString();
            return result;
        }
        if (markup.isNull() || markup.isUndefined())
            return result;  // unknown language
        if (std::optional<QList<CodeSpan>> spans = parseHighlightMarkup(markup.toString(), code)) {
            result.highlighted = true;
            result.spans = std::move(*spans);
        }
        return result;
    }

private:
    // Tries to load once only: m_loaded is set before the first step that can fail, so after a
    // failure later calls return false without trying again.
    bool ensureLoaded(QMutex &mutex, QJSEngine *&published, const bool &stopping)
    {
        if (m_loaded)
            return m_ok;
        m_loaded = true;
        QFile file(QString::fromLatin1(kScriptPath));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "Code highlight unavailable: " + QString::fromLatin1(kScriptPath);
            return false;
        }
        m_engine = new QJSEngine(this);
        {
            // Publishing the engine and testing the flag under one lock leaves no gap: either the
            // destructor sees the engine and interrupts it, or this sees the flag and stops before
            // running any script.
            QMutexLocker lock(&mutex);
            if (stopping)
                return false;
            published = m_engine;
        }
        m_engine->evaluate(QStringLiteral(
            "var console = { log: function () {}, info: function () {}, debug: function () {},"
            " warn: function () {}, error: function () {} };\nvar self = this;"));
        const QJSValue loaded = m_engine->evaluate(QString::fromUtf8(file.readAll()), QStringLiteral("highlight.min.js"));
        if (loaded.isError()) {
            qWarning().noquote() << "Code highlight unavailable: " + loaded.toString();
            return false;
        }
        // The language and code go in as call arguments, so they need no escaping as script
        // source. A null return marks an unknown language; the final true tells the library to
        // carry on past illegal syntax.
        m_function = m_engine->evaluate(QStringLiteral(
            "(function (lang, code) {"
            " if (typeof hljs === 'undefined' || !hljs.getLanguage(lang)) return null;"
            " return hljs.highlight(lang, code, true).value; })"));
        m_ok = m_function.isCallable();
        return m_ok;
    }

    QJSEngine *m_engine = nullptr;
    QJSValue m_function;
    bool m_loaded = false;
    bool m_ok = false;
};

}  // namespace

CodeHighlighter::CodeHighlighter(QString defaultLanguage) : m_shared(std::make_shared<Shared>())
{
    // The resource and the logging filter belong to the whole process, so they are set up once,
    // however many highlighters are made.
    static std::once_flag once;
    std::call_once(once, [] {
        initHighlightResource();
        g_previousFilter = QLoggingCategory::installFilter(quietCompilerFilter);
    });
    m_shared->defaultLanguage = std::move(defaultLanguage);
    auto *worker = new HighlightWorker;
    worker->moveToThread(&m_shared->thread);
    // The worker, and the engine it owns as a child, are thus deleted on their own thread as it
    // ends.
    QObject::connect(&m_shared->thread, &QThread::finished, worker, &QObject::deleteLater);
    m_shared->worker = worker;
    m_shared->thread.setObjectName(QStringLiteral("CodeHighlighter"));
    m_shared->thread.start();
}

// The interrupt makes a running script return early, so the wait need not last until it completes.
// The wait must end before the shared state goes, since destroying a running QThread aborts the
// program.
CodeHighlighter::~CodeHighlighter()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->stopping = true;
        if (m_shared->engine)
            m_shared->engine->setInterrupted(true);
    }
    m_shared->thread.quit();
    m_shared->thread.wait();
}

std::optional<CodeHighlight> CodeHighlighter::cached(const QString &language, const QString &code) const
{
    const QString lang = language.trimmed().isEmpty() ? m_shared->defaultLanguage : language.trimmed();
    QMutexLocker lock(&m_shared->mutex);
    // The cache owns the entry and may evict it once the lock is released, so a copy is returned.
    if (const CodeHighlight *hit = m_shared->cache.object(cacheKey(lang, code)))
        return *hit;
    return std::nullopt;
}

QFuture<CodeHighlight> CodeHighlighter::highlight(const QString &language, const QString &code)
{
    const QString lang = language.trimmed().isEmpty() ? m_shared->defaultLanguage : language.trimmed();
    const QString key = cacheKey(lang, code);
    std::shared_ptr<Shared> shared = m_shared;

    // One lock covers both lookups and the insert into pending, so two equal requests cannot both
    // start work.
    QMutexLocker lock(&shared->mutex);
    if (const CodeHighlight *hit = shared->cache.object(key))
        return QtFuture::makeReadyFuture(*hit);
    if (const auto it = shared->pending.constFind(key); it != shared->pending.constEnd())
        return *it;

    // QPromise can only be moved; the shared pointer lets the queued lambda hold it.
    auto promise = std::make_shared<QPromise<CodeHighlight>>();
    QFuture<CodeHighlight> future = promise->future();
    promise->start();
    shared->pending.insert(key, future);
    auto *worker = static_cast<HighlightWorker *>(shared->worker);
    QMetaObject::invokeMethod(
        worker,
        [worker, shared, promise, key, lang, code] {
            // Called without the lock, because ensureLoaded takes the same non-recursive mutex and
            // callers must not wait for a whole highlight.
            const CodeHighlight result = worker->run(lang, code, shared->mutex, shared->engine, shared->stopping);
            {
                QMutexLocker lock(&shared->mutex);
                shared->pending.remove(key);
                // A result cut short by the interrupt must not be cached. The cost is the code
                // length plus one, so empty code also counts, capped at the cache's limit because
                // QCache discards anything dearer.
                if (!shared->stopping)
                    shared->cache.insert(key, new CodeHighlight(result), int(std::min<qsizetype>(code.size() + 1, 4'000'000)));
            }
            // Finished after the lock is released: a continuation may run right here and call back
            // into the highlighter, which would deadlock.
            promise->addResult(result);
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}
