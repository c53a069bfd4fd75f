#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <functional>

// What the process does once the cases ran: return from main, or end at once, leaving the shared
// application's services (which hold threads) to the process's end.
enum class BenchEnd { returnFromMain, exitAtOnce };

// main() of the widget benchmarks: the offscreen platform unless one is set, a QApplication, the
// benchmark flags, the set-up, then the cases.
inline int runWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {},
                               BenchEnd end = BenchEnd::returnFromMain)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (end == BenchEnd::exitAtOnce)
        std::_Exit(0);
    return 0;
}
