// Memory and time of opening one huge note: the editor page as main builds it against a bare
// QTextEdit styled the same holding the same text. One side per process, so that each one's
// resident memory is its own; editor_memory_compare.sh runs the two sides in turn.
//
//   editor_memory_bench --write FILE [--mb 50]       writes the note (fixed seed)
//   editor_memory_bench --side page|bare FILE [--settle-seconds 5]
//
// Printed, one line: resident memory above the state before the open (the services up, the note
// stored; for the bare widget, the widget shown), its peak while opening (sampled every 5 ms) and
// its settled value once the open is done and the process has been idle for the settle time;
// the time until the text is painted; for the page, the time until the preview has no pending
// block; the UI thread's longest stall (2 ms heartbeat) over the whole open.

#include "EditorPageBench.h"
#include "Heartbeat.h"

#include "core/FontSettingsService.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/PreviewPane.h"
#include "editor/ui/PreviewPageParts.h"

#include <QApplication>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace {

// A note as notes are written, until its UTF-8 size reaches bytes.
QByteArray hugeNote(qint64 bytes)
{
    return writtenNoteText(9876, [bytes](int, qint64 utf8Bytes) { return utf8Bytes < bytes; }).toUtf8();
}

qint64 residentBytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long size = 0;
    long resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? qint64(resident) * sysconf(_SC_PAGESIZE) : 0;
}

double nowMs()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Result
{
    qint64 before = 0;
    std::atomic<qint64> peak{0};
    std::atomic<double> paintedMs{-1};
    std::atomic<double> previewMs{-1};
    std::atomic<double> stallMs{0};
    std::atomic<double> doneAt{-1};  // when the open was done (nowMs)
};

// Samples the resident size every 5 ms for the peak; the settle time after the open was done it
// prints the figures and ends the process (the UI thread may still be busy with the toolkit's
// layout of the document, and the services hold threads).
class Sampler
{
public:
    Sampler(const char *side, Result &result, int settleSeconds)
    {
        result.peak = residentBytes();
        m_thread = std::thread([side, &result, settleSeconds] {
            for (;;) {
                const qint64 now = residentBytes();
                if (now > result.peak.load())
                    result.peak = now;
                const double done = result.doneAt.load();
                if (done >= 0 && nowMs() >= done + settleSeconds * 1000.0) {
                    const double mb = 1024.0 * 1024.0;
                    std::printf("%s peak_mb=%.0f settled_mb=%.0f painted_ms=%.0f preview_ms=%.0f stall_ms=%.0f "
                                "before_mb=%.0f\n",
                                side, double(result.peak.load() - result.before) / mb,
                                double(now - result.before) / mb, result.paintedMs.load(), result.previewMs.load(),
                                result.stallMs.load(), double(result.before) / mb);
                    std::fflush(stdout);
                    std::_Exit(0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        m_thread.detach();
    }

private:
    std::thread m_thread;
};

void spinFor(int ms)
{
    const double end = nowMs() + ms;
    while (nowMs() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

template <typename Done>
void spinUntil(Done done, int timeoutMs)
{
    const double end = nowMs() + timeoutMs;
    while (!done() && nowMs() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
}

// Set when a paint reached the watched widget.
class MemoryBenchApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && receiver == watched && painted < 0)
            painted = nowMs();
        return QApplication::notify(receiver, event);
    }
    QObject *watched = nullptr;
    double painted = -1;
};

MemoryBenchApp *benchApp()
{
    return static_cast<MemoryBenchApp *>(QCoreApplication::instance());
}

bool previewDone(EditorPage &page)
{
    PreviewPane *pane = previewPaneOf(page);
    if (!pane || pane->blockCount() == 0)
        return false;
    for (const PreviewBlock &b : pane->blocks()) {
        if (b.pending)
            return false;
    }
    return pane->isLaidOut();
}

void runPage(const QString &file, int settleSeconds)
{
    static EditorPageBench bench;  // left to the process's end
    QString id;
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            std::exit(2);
        id = bench.store(QString::fromUtf8(f.readAll()));
    }
    spinFor(500);
    static Result r;
    r.before = residentBytes();
    Sampler sampler("page", r, settleSeconds);
    BenchApp::Heartbeat beat;
    beat.start();
    const double t0 = nowMs();
    bench.show(id);
    benchApp()->watched = bench.page->editorField()->viewport();
    spinUntil([&] { return bench.page->isReady() && benchApp()->painted >= 0; }, 600000);
    r.paintedMs = benchApp()->painted - t0;
    spinUntil([&] { return previewDone(*bench.page); }, 600000);
    r.previewMs = nowMs() - t0;
    r.stallMs = beat.stop();
    r.doneAt = nowMs();
    spinFor(3600 * 1000);
}

void runBare(const QString &file, int settleSeconds)
{
    // The field's font and line height at its size on the page (wide layout).
    const double fontSize = 16;
    static QTextEdit edit;
    edit.setAcceptRichText(false);
    edit.setUndoRedoEnabled(false);
    edit.setFrameShape(QFrame::NoFrame);
    edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont font = edit.font();
    font.setPointSizeF(fontSize * 0.75);
    edit.setFont(font);
    edit.resize(349, 680);
    edit.show();
    spinFor(500);
    static Result r;
    r.before = residentBytes();
    Sampler sampler("bare", r, settleSeconds);
    BenchApp::Heartbeat beat;
    beat.start();
    const double t0 = nowMs();
    benchApp()->watched = edit.viewport();
    {
        QString text;
        {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                std::exit(2);
            text = QString::fromUtf8(f.readAll());
        }
        auto *doc = new QTextDocument(&edit);
        doc->setDocumentMargin(0);
        doc->setDefaultFont(font);
        doc->setUndoRedoEnabled(false);
        QTextBlockFormat format;
        format.setLineHeight(fontSize * EditorTextField::lineHeightFactor, QTextBlockFormat::FixedHeight);
        QTextCursor c(doc);
        c.setBlockFormat(format);
        c.insertText(text);
        edit.setDocument(doc);
    }
    spinUntil([&] { return benchApp()->painted >= 0; }, 600000);
    r.paintedMs = benchApp()->painted - t0;
    r.stallMs = beat.stop();
    r.doneAt = nowMs();
    spinFor(3600 * 1000);
}

const char *argAfter(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *out = argAfter(argc, argv, "--write")) {
        const char *mb = argAfter(argc, argv, "--mb");
        QFile f(QString::fromLocal8Bit(out));
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write(hugeNote(qint64(mb ? std::atof(mb) : 50.0) * 1024 * 1024));
        return 0;
    }
    const char *side = argAfter(argc, argv, "--side");
    if (!side || argc < 4)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[argc - 1]);
    const char *settle = argAfter(argc, argv, "--settle-seconds");
    const int settleSeconds = settle ? std::max(0, std::atoi(settle)) : 5;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    MemoryBenchApp app(argc, argv);
    if (std::strcmp(side, "page") == 0)
        runPage(file, settleSeconds);
    else
        runBare(file, settleSeconds);
    return 0;
}
