// The sync section's log view on the settings page as main builds it, with a full sync log of
// 2,000 lines of 80 characters (fixed seed), against a bare QPlainTextEdit of the same size and
// in the same (monospace) font.
//
//   BM_SectionRefresh          one more line arrives, then the section's refresh until painted
//   BM_BareSetPlainText/500    the bare field takes the same 500 lines the section shows
//   BM_BareSetPlainText/2000   the bare field takes the whole log
//   BM_LinesArriving           one line every 4 ms for a second with the section's own 250 ms
//                              refresh; counters: the longest UI-thread stall and the refreshes
//
//   settings_log_bench [benchmark flags]

#include "BenchApp.h"

#include "screens/ui/SettingsLogField.h"
#include "screens/ui/SyncSection.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <random>

namespace {

constexpr int kLogLines = 2000;
constexpr int kLineLength = 80;

QString randomLine(std::mt19937 &random, int number)
{
    static const QString words[] = {QStringLiteral("推送"), QStringLiteral("拉取"), QStringLiteral("batch"),
                                    QStringLiteral("version"), QStringLiteral("笔记"), QStringLiteral("附件"),
                                    QStringLiteral("ok"), QStringLiteral("窗口")};
    QString line = QStringLiteral("[%1] ").arg(number, 6, 10, QLatin1Char('0'));
    while (line.size() < kLineLength)
        line += words[random() % std::size(words)] + u' ';
    line.truncate(kLineLength);
    return line;
}

struct Harness
{
    Harness() : app(dir.path())
    {
        std::mt19937 random(20250301);
        SyncService &sync = app.registry.find<SyncService>();
        for (int i = 0; i < kLogLines; ++i)
            sync.appendLog(randomLine(random, next++));
        SettingsPage *page = app.openSettings();
        section = qobject_cast<SyncSection *>(page->sectionContent(0));
        section->refreshLog();
        QCoreApplication::processEvents();
        bare.resize(section->logField()->field()->size());
        bare.setFont(section->logField()->field()->font());
        bare.show();
        QCoreApplication::processEvents();
    }

    void addLine()
    {
        static std::mt19937 random(7);
        app.registry.find<SyncService>().appendLog(randomLine(random, next++));
    }

    QTemporaryDir dir;
    BenchApp::App app;
    SyncSection *section = nullptr;
    QPlainTextEdit bare;
    int next = 1;
};

Harness *g_harness = nullptr;

Harness &harness() { return *g_harness; }

void BM_SectionRefresh(benchmark::State &state)
{
    Harness &h = harness();
    QPlainTextEdit *field = h.section->logField()->field();
    for (auto _ : state) {
        state.PauseTiming();
        h.addLine();
        state.ResumeTiming();
        h.section->refreshLog();
        field->viewport()->repaint();
    }
}
BENCHMARK(BM_SectionRefresh)->Unit(benchmark::kMillisecond);

void BM_BareSetPlainText(benchmark::State &state)
{
    Harness &h = harness();
    const QStringList &lines = h.app.registry.find<SyncService>().log().lines();
    const int shown = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        h.addLine();
        state.ResumeTiming();
        h.bare.setPlainText(lines.mid(lines.size() - shown).join(u'\n'));
        h.bare.viewport()->repaint();
    }
}
BENCHMARK(BM_BareSetPlainText)->Arg(500)->Arg(kLogLines)->Unit(benchmark::kMillisecond);

void BM_LinesArriving(benchmark::State &state)
{
    Harness &h = harness();
    for (auto _ : state) {
        const int refreshes = h.section->inspect().refreshCount();
        QTimer lines;
        lines.setInterval(4);
        QObject::connect(&lines, &QTimer::timeout, [&h] { h.addLine(); });
        BenchApp::Heartbeat heartbeat;
        heartbeat.start();
        lines.start();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        lines.stop();
        state.counters["max_stall_ms"] = static_cast<double>(heartbeat.stop());
        state.counters["refreshes"] = h.section->inspect().refreshCount() - refreshes;
    }
}
BENCHMARK(BM_LinesArriving)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_harness = new Harness;
    benchmark::RunSpecifiedBenchmarks();
    delete g_harness;
    benchmark::Shutdown();
    return 0;
}
