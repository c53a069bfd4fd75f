// The editor page as main builds it (the root window with the app theme, the services of
// initAppServices, the editor route with its preview, outline, position sync, tools panel and the
// screens' parts) against a bare QTextEdit styled the same (font, fixed line height, wrapping,
// size of the page's text field), on a generated note of 20,000 lines (1.1 M UTF-16 units, fixed
// seed) stored in diary.db.
//
//   editor_page_bench [--keys N] [--opens N] [--idle-seconds N]
//
// Measured, side by side:
//   open       from opening the note (the route pushed; for the bare widget, the text set) until
//              its text is painted; median of the reopenings;
//   keystroke  from a key event posted to the focused field until the frame showing it is
//              painted, typed at 12 keys a second at the start, the middle and the end of the
//              note (p50 and p99), with the longest stall of a 2 ms heartbeat on the UI thread;
//   idle CPU   user + system CPU time of the process over the idle seconds after typing
//              (getrusage), as a share of one core.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (xcb under Xvfb works).

#include "EditorPageBench.h"

#include "core/AppServices.h"
#include "core/FontSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/ui/AppStyle.h"
#include "core/ui/RootApp.h"
#include "editor/EditorController.h"
#include "editor/EditorHost.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/PreviewPageParts.h"
#include "editor/ui/PreviewPane.h"
#include "editor/ui/PreviewPaneBinding.h"
#include "screens/HomeController.h"
#include "screens/HomeEditorHost.h"
#include "screens/ui/EditorScreenParts.h"
#include "store/DatabaseService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int kLines = 20000;
constexpr int kCadenceMs = 80;

// 20,000 lines as notes are written.
QString bigText()
{
    return writtenNoteText(4321, [](int line, qint64) { return line < kLines; });
}

double nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed() / 1e6;
}

// Notes when a frame that painted the watched widget has been flushed: the paint reaches the
// widget inside the window's update request, which has returned once the frame is done.
class PageBenchApp : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint && receiver == watched)
            paintedInFrame = true;
        const bool result = QApplication::notify(receiver, event);
        if (type == QEvent::UpdateRequest && paintedInFrame && receiver->isWidgetType()
            && static_cast<QWidget *>(receiver)->isWindow()) {
            paintedInFrame = false;
            lastFrameMs = nowMs();
            ++frames;
        }
        return result;
    }

    QObject *watched = nullptr;
    bool paintedInFrame = false;
    double lastFrameMs = 0;
    quint64 frames = 0;
};

PageBenchApp *benchApp()
{
    return static_cast<PageBenchApp *>(QCoreApplication::instance());
}

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop until done (checked every millisecond) or the time runs out.
void spinUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    if (done())
        return;
    const double end = nowMs() + timeoutMs;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || nowMs() >= end)
            loop.quit();
    });
    check.start();
    loop.exec();
}

// Runs the event loop for ms, waiting for events as an idle application does.
void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

using BenchApp::Heartbeat;

struct Latencies
{
    std::vector<double> ms;
    double stall = 0;

    double percentile(double p) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const size_t i = std::min(s.size() - 1, size_t(p * double(s.size() - 1) + 0.5));
        return s[i];
    }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One typed key, posted as the window system delivers it, until its frame is painted.
double typeKey(QWidget *target, QChar c)
{
    const int key = c == u'\n' ? int(Qt::Key_Return) : c == u' ' ? int(Qt::Key_Space) : int(Qt::Key_A) + (c.toLower().unicode() - 'a');
    const QString text = c == u'\n' ? QStringLiteral("\r") : QString(c);
    PageBenchApp *app = benchApp();
    const quint64 framesBefore = app->frames;
    const double t0 = nowMs();
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    spinUntil([&] { return app->frames > framesBefore; }, 10000);
    return app->lastFrameMs - t0;
}

// Types the keys at the cadence; each latency is from its post to its painted frame.
Latencies typeAt(QWidget *field, int keys)
{
    static const QString stream = QStringLiteral("the quick brown fox jumps over the lazy dog\n");
    Latencies result;
    Heartbeat beat;
    beat.start();
    double next = nowMs();
    for (int i = 0; i < keys; ++i) {
        spinUntil([&] { return nowMs() >= next; });
        next = nowMs() + kCadenceMs;
        const QChar c = stream.at(i % stream.size());
        result.ms.push_back(typeKey(field, c));
        if (qEnvironmentVariableIsSet("ZELVO_BENCH_SLOW_KEYS") && result.ms.back() > 40)
            std::fprintf(stderr, "key %d '%s': %.1f ms\n", i, c == u'\n' ? "\\n" : qPrintable(QString(c)), result.ms.back());
    }
    spinFor(300);
    result.stall = beat.stop();
    return result;
}

double idleCpuShare(int seconds)
{
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const double t0 = nowMs();
    spinFor(seconds * 1000);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto us = [](const timeval &tv) { return double(tv.tv_sec) * 1e6 + double(tv.tv_usec); };
    const double cpu = (us(after.ru_utime) - us(before.ru_utime)) + (us(after.ru_stime) - us(before.ru_stime));
    return cpu / ((nowMs() - t0) * 1000.0);
}

struct Figures
{
    double open = 0;
    double openPreview = 0;
    double openStall = 0;
    Latencies at[3];
    double idleCpu = 0;
};

int caretFor(int where, int length)
{
    return where == 0 ? 0 : where == 1 ? length / 2 : length;
}

// The application's services over a temporary storage root, the note stored in diary.db, the
// root window with the editor route as main registers it.
struct PageRig
{
    QTemporaryDir tmp;
    ServiceRegistry registry;
    std::unique_ptr<RootApp> root;
    QString noteId;

    explicit PageRig(const QString &text)
    {
        root = makeEditorBenchRoot(registry, tmp.path());
        EditorPageParts parts = appEditorPageParts(registry);
        addEditorScreenParts(parts, registry);
        registerEditorPage(*root, std::move(parts));
        root->resize(RootApp::defaultWidth, RootApp::defaultHeight);
        root->start();
        root->show();
        root->activateWindow();
        Note note;
        note.title = QStringLiteral("big note");
        note.content = text;
        note.notebookId = kDefaultNotebookId;
        note.createdAt = note.updatedAt = 1700000000000;
        QFuture<QString> created = registry.find<DatabaseService>().createNote(note);
        spinUntil([&] { return created.isFinished(); });
        noteId = created.result();
        spinFor(300);
    }

    EditorPage *page() const { return qobject_cast<EditorPage *>(root->currentPage()); }

    // Opens the note; the time until its text is painted.
    double open()
    {
        PageBenchApp *app = benchApp();
        EditRouteArgs args;
        args.id = noteId;
        const double t0 = nowMs();
        root->pushEditor(args);
        EditorPage *p = page();
        const double pushed = nowMs();
        double opened = 0;
        double readyAt = 0;
        QObject::connect(p->controller(), &EditorController::noteOpened, p, [&] { opened = nowMs(); });
        QObject::connect(p, &EditorPage::readyChanged, p, [&] { readyAt = nowMs(); });
        app->watched = p->editorField()->viewport();
        // The frames that count come after the text reached the field.
        std::optional<quint64> framesAtText;
        QObject::connect(p->editorField()->document(), &QTextDocument::contentsChanged, p, [&] {
            if (!framesAtText)
                framesAtText = app->frames;
        });
        spinUntil([&] { return p->isReady() && framesAtText && app->frames > *framesAtText; });
        const double painted = app->lastFrameMs - t0;
        // The preview's first blocks on the screen: a frame after its first render.
        lastPreviewMs = painted;
        if (PreviewPaneBinding *binding = previewBindingOf(*p); binding && binding->renderCount() == 0) {
            spinUntil([&] { return binding->renderCount() > 0; });
            const quint64 framesAtRender = app->frames;
            app->watched = previewPaneOf(*p)->viewport();
            spinUntil([&] { return app->frames > framesAtRender; });
            lastPreviewMs = app->lastFrameMs - t0;
            app->watched = p->editorField()->viewport();
        }
        if (qEnvironmentVariableIsSet("ZELVO_BENCH_OPEN_STEPS")) {
            // CLOCK_MONOTONIC seconds, to cut a profile (perf record -k CLOCK_MONOTONIC) to the open.
            const double mono = monotonicSeconds();
            const double now = nowMs();
            std::fprintf(stderr, "  built %.1f, note opened %.1f, ready %.1f, painted %.1f ms (monotonic %.6f,%.6f)\n",
                         pushed - t0, opened - t0, readyAt - t0, painted, mono - (now - t0) / 1000.0,
                         mono - (now - t0 - painted) / 1000.0);
        }
        return painted;
    }

    double lastPreviewMs = 0;

    void close()
    {
        root->popRoute();
        spinFor(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        spinFor(200);
    }

    EditorTextField *field() const { return page()->editorField(); }

    void placeCaret(int offset)
    {
        EditorController *c = page()->controller();
        EditorValue v = c->value();
        v.selection = TextSelection::collapsed(offset);
        c->setValue(v);
        field()->setFocus();
        spinFor(1800);
    }
};

// A bare QTextEdit with the field's font, wrapping and fixed line height, at the field's size.
struct BareRig
{
    std::unique_ptr<QTextEdit> edit;
    QSize size;
    QFont font;
    double fontSize;

    BareRig(QSize viewportSize, QFont fieldFont, double px) : size(viewportSize), font(fieldFont), fontSize(px) {}

    double open(const QString &text)
    {
        PageBenchApp *app = benchApp();
        edit = std::make_unique<QTextEdit>();
        edit->setAcceptRichText(false);
        edit->setUndoRedoEnabled(false);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->document()->setDocumentMargin(0);
        edit->setFont(font);
        edit->resize(size);
        edit->show();
        spinFor(100);
        // The text area as large as the field's.
        edit->resize(edit->size() + size - edit->viewport()->size());
        edit->activateWindow();
        edit->setFocus();
        spinFor(200);
        std::fprintf(stderr, "bare viewport %dx%d, font %s %.1f px\n", edit->viewport()->width(), edit->viewport()->height(),
                     qPrintable(edit->document()->defaultFont().family()), edit->document()->defaultFont().pointSizeF() / 0.75);
        app->watched = edit->viewport();
        const quint64 before = app->frames;
        const double t0 = nowMs();
        // The note's document is filled, then shown, caret at its start (as a note opens).
        auto *doc = new QTextDocument(edit.get());
        doc->setDocumentMargin(0);
        doc->setDefaultFont(font);
        doc->setUndoRedoEnabled(false);
        QTextBlockFormat format;
        format.setLineHeight(fontSize * EditorTextField::lineHeightFactor, QTextBlockFormat::FixedHeight);
        QTextCursor c(doc);
        c.setBlockFormat(format);
        c.insertText(text);
        edit->setDocument(doc);
        spinUntil([&] { return app->frames > before; });
        return app->lastFrameMs - t0;
    }

    void placeCaret(int offset)
    {
        QTextCursor c = edit->textCursor();
        c.setPosition(offset);
        edit->setTextCursor(c);
        edit->ensureCursorVisible();
        spinFor(1800);
    }
};

int intArg(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

void printRow(const char *what, double page, double bare, const char *unit)
{
    std::printf("| %-28s | %10.1f %s | %10.1f %s | %5.2f |\n", what, page, unit, bare, unit, bare > 0 ? page / bare : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PageBenchApp app(argc, argv);
    const int keys = intArg(argc, argv, "--keys", 60);
    const int opens = intArg(argc, argv, "--opens", 5);
    const int idleSeconds = intArg(argc, argv, "--idle-seconds", 10);
    // For profiling one side alone.
    const bool runPage = !qEnvironmentVariableIsSet("ZELVO_BENCH_BARE_ONLY");
    const bool runBare = !qEnvironmentVariableIsSet("ZELVO_BENCH_PAGE_ONLY");
    const QString text = bigText();
    std::fprintf(stderr, "note: %d lines, %lld units\n", kLines, qlonglong(text.size()));

    Figures page;
    Figures bare;
    QSize fieldSize;
    QFont fieldFont;
    double fontSize = 16;
    fieldSize = QSize(380, 600);
    if (runPage) {
        PageRig rig(text);
        fontSize = rig.registry.find<FontSettingsService>().fontSize.get();
        std::vector<double> openTimes;
        std::vector<double> previewTimes;
        for (int i = 0; i < opens; ++i) {
            Heartbeat beat;
            beat.start();
            openTimes.push_back(rig.open());
            previewTimes.push_back(rig.lastPreviewMs);
            spinFor(2000);
            page.openStall = std::max(page.openStall, beat.stop());
            std::fprintf(stderr, "page open %d: %.0f ms\n", i + 1, openTimes.back());
            if (i + 1 < opens)
                rig.close();
        }
        page.open = median(openTimes);
        page.openPreview = median(previewTimes);
        fieldSize = rig.field()->viewport()->size();
        fieldFont = rig.field()->document()->defaultFont();
        std::fprintf(stderr, "field viewport %dx%d, font %s %.1f px\n", rig.field()->viewport()->width(),
                     rig.field()->viewport()->height(), qPrintable(rig.field()->document()->defaultFont().family()),
                     rig.field()->document()->defaultFont().pointSizeF() / 0.75);
        for (int where = 0; where < 3; ++where) {
            if (qEnvironmentVariableIsSet("ZELVO_BENCH_END_ONLY") && where < 2)
                continue;
            rig.placeCaret(caretFor(where, int(rig.field()->text().size())));
            page.at[where] = typeAt(rig.field(), keys);
            std::fprintf(stderr, "page keys %d: p50 %.1f p99 %.1f stall %.0f\n", where, page.at[where].percentile(0.5),
                         page.at[where].percentile(0.99), page.at[where].stall);
        }
        spinFor(2500);
        page.idleCpu = idleCpuShare(idleSeconds);
        rig.close();
    }
    if (runBare) {
        BareRig rig(fieldSize, fieldFont, fontSize);
        std::vector<double> openTimes;
        for (int i = 0; i < opens; ++i) {
            Heartbeat beat;
            beat.start();
            openTimes.push_back(rig.open(text));
            spinFor(2000);
            bare.openStall = std::max(bare.openStall, beat.stop());
            std::fprintf(stderr, "bare open %d: %.0f ms\n", i + 1, openTimes.back());
        }
        bare.open = median(openTimes);
        for (int where = 0; where < 3; ++where) {
            rig.placeCaret(caretFor(where, int(text.size())));
            bare.at[where] = typeAt(rig.edit.get(), keys);
        }
        spinFor(2500);
        bare.idleCpu = idleCpuShare(idleSeconds);
    }

    std::printf("| %-28s | %13s | %13s | %5s |\n", "case", "editor page", "bare QTextEdit", "ratio");
    std::printf("|---|---|---|---|\n");
    printRow("open (median)", page.open, bare.open, "ms");
    printRow("open: longest stall", page.openStall, bare.openStall, "ms");
    // The bare widget has no preview: its column repeats its open.
    printRow("open: preview painted (median)", page.openPreview, bare.open, "ms");
    static const char *where[] = {"start", "middle", "end"};
    for (int i = 0; i < 3; ++i) {
        char label[64];
        std::snprintf(label, sizeof label, "keystroke at %s p50", where[i]);
        printRow(label, page.at[i].percentile(0.5), bare.at[i].percentile(0.5), "ms");
        std::snprintf(label, sizeof label, "keystroke at %s p99", where[i]);
        printRow(label, page.at[i].percentile(0.99), bare.at[i].percentile(0.99), "ms");
        std::snprintf(label, sizeof label, "typing at %s: longest stall", where[i]);
        printRow(label, page.at[i].stall, bare.at[i].stall, "ms");
    }
    printRow("idle CPU (% of a core)", page.idleCpu * 100, bare.idleCpu * 100, "% ");
    return 0;
}
