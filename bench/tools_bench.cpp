// The editor's tools on large notes, each text operation beside the same edit done with
// QString::replace on the same text, and the whole editor page as main builds it with a 2 ms
// heartbeat timer on the UI thread that reports the longest stall of each step.
//
//   tools_bench [benchmark flags]
//
// Texts are generated from a fixed seed; the store lives in a temporary directory.

#include "BenchApp.h"
#include "WidgetBenchMain.h"
#include "EditorPageBench.h"

#include "core/AppServices.h"
#include "core/CredentialStore.h"
#include "core/PlatformDirs.h"
#include "core/ServiceRegistry.h"
#include "core/ui/RootApp.h"
#include "editor/ConflictMergeMode.h"
#include "editor/EditorController.h"
#include "editor/InNoteSearch.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorPageCommands.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/PreviewPageParts.h"
#include "editor/ui/PreviewPane.h"
#include "editor/ui/PreviewPaneBinding.h"
#include "screens/HomeController.h"
#include "screens/HomeEditorHost.h"
#include "screens/ui/EditorScreenParts.h"
#include "store/DatabaseService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned kSeed = 20240612;

using BenchApp::await;
using BenchApp::NoCredentials;
using BenchApp::TempDirs;

QString word(std::mt19937 &rng)
{
    static const char *words[] = {"note", "编辑", "markdown", "list", "草稿", "preview", "line", "text", "同步"};
    return QString::fromUtf8(words[rng() % 9]);
}

// About 1 MB (UTF-16 units) with exactly 100,000 occurrences of "abc".
const QString &replaceText()
{
    static const QString text = [] {
        std::mt19937 rng(kSeed);
        QString t;
        t.reserve(1'050'000);
        for (int i = 0; i < 100000; ++i) {
            QString filler = word(rng);
            t += QStringLiteral("abc ") + filler.leftJustified(5, u' ').left(5) + u'\n';
        }
        return t;
    }();
    return text;
}

// 20,000 lines, every other one marked: 10,000 markers.
const QString &conflictText()
{
    static const QString text = [] {
        std::mt19937 rng(kSeed + 1);
        QString t;
        for (int i = 0; i < 20000; ++i) {
            const QString line = word(rng) + u' ' + word(rng) + u' ' + QString::number(i);
            if (i % 2 == 0)
                t += (i % 4 == 0 ? QStringLiteral("#++") : QStringLiteral("#--")) + line + u'\n';
            else
                t += line + u'\n';
        }
        t.chop(1);
        return t;
    }();
    return text;
}

// Text operations ------------------------------------------------------------------------------

void BM_ReplaceAllEdit(benchmark::State &state)
{
    const EditorValue value{replaceText(), TextSelection::collapsed(0), TextRange::empty()};
    for (auto _ : state) {
        std::optional<EditorValue> out = replaceAllEdit(value, QStringLiteral("abc"), QStringLiteral("wxyz"));
        benchmark::DoNotOptimize(out);
    }
}

void BM_ReplaceAllQString(benchmark::State &state)
{
    for (auto _ : state) {
        QString out = replaceText();
        out.replace(QStringLiteral("abc"), QStringLiteral("wxyz"));
        benchmark::DoNotOptimize(out);
    }
}

// One "接受": the marker's three characters go and the next marker is found.
void BM_MergeStepEdit(benchmark::State &state)
{
    const QString &text = conflictText();
    const int middle = int(text.indexOf(QStringLiteral("\n#++"), text.size() / 2)) + 1;
    const EditorValue value{text, TextSelection{middle, middle + 3}, TextRange::empty()};
    const std::optional<ConflictMarker> marker = conflictMarkerAt(text, middle);
    for (auto _ : state) {
        EditorValue out = resolveConflictLine(value, *marker, true);
        std::optional<ConflictMarker> next = nextConflictMarkerFrom(out.text, marker->offset);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(next);
    }
}

void BM_MergeStepQString(benchmark::State &state)
{
    const QString &text = conflictText();
    const int middle = int(text.indexOf(QStringLiteral("\n#++"), text.size() / 2)) + 1;
    for (auto _ : state) {
        QString out = text;
        out.replace(middle, 3, QString());
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(BM_ReplaceAllEdit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReplaceAllQString)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MergeStepEdit)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MergeStepQString)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The page ---------------------------------------------------------------------------------------

using PageBench = EditorPageBench;

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Whether the preview shows the current text with nothing left to build (true when hidden).
bool previewSettled(PageBench &b)
{
    PreviewPane *pane = previewPaneOf(*b.page);
    if (!pane || !pane->isVisible())
        return true;
    PreviewPaneBinding *binding = previewBindingOf(*b.page);
    if (binding && (binding->builder().isBuilding() || binding->builder().pendingChunkCount() > 0))
        return false;
    for (const PreviewBlock &block : pane->blocks()) {
        if (block.pending)
            return false;
    }
    return true;
}

struct Timed
{
    double seconds = 0;   // until done() held
    double settled = 0;   // until the preview was settled as well
    double stall = 0;     // the longest gap of the heartbeat over both, and 50 ms after
};

// Runs step, then the event loop until done() holds and the preview has settled.
Timed timed(PageBench &b, const std::function<void()> &step, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    QElapsedTimer beat;
    double stall = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(2);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        stall = std::max(stall, beat.nsecsElapsed() / 1e6);
        beat.restart();
    });
    clock.start();
    beat.start();
    heartbeat.start();
    // The step runs from the event loop, as a click would, so the heartbeat sees it.
    QTimer::singleShot(0, step);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    Timed t;
    t.seconds = clock.nsecsElapsed() / 1e9;
    // Whatever the step left queued (the preview's render, relayout, repaint) counts too.
    PageBench::settle(50);
    while (!previewSettled(b))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    t.settled = clock.nsecsElapsed() / 1e9;
    PageBench::settle(50);
    t.stall = std::max(stall, beat.nsecsElapsed() / 1e6);
    return t;
}

// With the preview shown, and with the editor alone (the preview pane hidden after opening).
void runPageReplaceAll(benchmark::State &state, bool preview)
{
    PageBench b;
    b.open(replaceText());
    if (!preview)
        b.page->toggleViewPane(QStringLiteral("preview"));
    double worst = 0;
    std::vector<double> settled;
    for (auto _ : state) {
        b.controller().setValue(EditorValue{replaceText(), TextSelection::collapsed(0), TextRange::empty()});
        PageBench::settle(100);
        // The restored text laid out in the field and rendered in the preview before the step.
        QTextDocument *doc = b.page->editorField()->document();
        while (!previewSettled(b) || doc->lastBlock().layout()->lineCount() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        const Timed t = timed(b, [&] { b.commands().search()->replaceAll(QStringLiteral("abc"), QStringLiteral("wxyz")); },
                              [&] { return !b.controller().text().startsWith(u'a'); });
        state.SetIterationTime(t.seconds);
        worst = std::max(worst, t.stall);
        settled.push_back(t.settled * 1000);
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["settled_ms"] = medianOf(settled);
}

void runPageMergeStep(benchmark::State &state, bool preview)
{
    PageBench b;
    b.open(conflictText());
    if (!preview)
        b.page->toggleViewPane(QStringLiteral("preview"));
    b.commands().startMerge();
    PageBench::settle(100);
    while (!previewSettled(b))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    double worst = 0;
    std::vector<double> settled;
    std::vector<double> stalls;
    for (auto _ : state) {
        const qsizetype before = b.controller().text().size();
        const Timed t = timed(b, [&] { b.commands().merge()->resolve(true); },
                              [&] { return b.controller().text().size() != before; });
        state.SetIterationTime(t.seconds);
        worst = std::max(worst, t.stall);
        settled.push_back(t.settled * 1000);
        stalls.push_back(t.stall);
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["median_stall_ms"] = medianOf(stalls);
    state.counters["settled_ms"] = medianOf(settled);
}

// A PNG of noise of about 20 MB on the clipboard, pasted with the paste command.
// With the preview shown, and with the editor alone (the preview decodes the new image itself).
void runPaste(benchmark::State &state, bool preview)
{
    QImage noise(3000, 2400, QImage::Format_RGB32);
    std::mt19937 rng(kSeed + 2);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = rng() | 0xff000000u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG", 0);
    PageBench b;
    b.open(QString());
    if (!preview)
        b.page->toggleViewPane(QStringLiteral("preview"));
    double worst = 0;
    for (auto _ : state) {
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(mime);
        b.controller().setValue(EditorValue{QString(), TextSelection::collapsed(0), TextRange::empty()});
        PageBench::settle(50);
        const Timed t = timed(b, [&] { b.commands().paste(); },
                              [&] { return b.controller().text().contains(QStringLiteral("](attachment/")); });
        state.SetIterationTime(t.seconds);
        worst = std::max(worst, t.stall);
    }
    state.counters["png_mb"] = png.size() / 1048576.0;
    state.counters["max_stall_ms"] = worst;
}

void BM_PageReplaceAll(benchmark::State &state) { runPageReplaceAll(state, true); }
void BM_PageReplaceAllEditorOnly(benchmark::State &state) { runPageReplaceAll(state, false); }
void BM_PageMergeStep(benchmark::State &state) { runPageMergeStep(state, true); }
void BM_PageMergeStepEditorOnly(benchmark::State &state) { runPageMergeStep(state, false); }

BENCHMARK(BM_PageReplaceAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageReplaceAllEditorOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageMergeStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PageMergeStepEditorOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_PagePaste20MBImage(benchmark::State &state) { runPaste(state, true); }
void BM_PagePaste20MBImageEditorOnly(benchmark::State &state) { runPaste(state, false); }

BENCHMARK(BM_PagePaste20MBImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PagePaste20MBImageEditorOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
