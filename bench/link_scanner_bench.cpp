// Link scanning speed on ordinary notes and on hostile shapes; the time per
// byte should stay flat as the size grows.
#include "text/links/LinkScanner.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>

namespace {

// Times findLinkReferences on generated texts of 1,000 to 1,000,000 UTF-16 units. Each BM_
// function builds its text for the requested size, from one piece repeated or from randomly picked
// lines, and hands it to scan(), which holds the timed loop. A repeated piece must not be empty,
// since its loop ends only when the text has grown to the length.
QString repeated(const char *piece, qsizetype length)
{
    const QString p = QString::fromUtf8(piece);
    QString text;
    text.reserve(length + p.size());
    while (text.size() < length)
        text += p;
    return text;
}

QString ordinaryNote(qsizetype length)
{
    // The fixed seed gives the same sequence of lines on each run, so timings of two runs compare
    // like with like.
    std::mt19937 rng(42);
    const char *const lines[] = {
        "Some text about the day, nothing special here.\n",
        "![photo](attachment/3_14/0123456789abcdef.png)\n",
        "[report](attachment/3_14/fedcba9876543210.pdf \"the report\")\n",
        "See [the site](https://example.com/page) and `inline [code](x)`.\n",
        "```cpp\nint main() { return [](){ return 0; }(); }\n```\n",
        "<img src=\"attachment/1_2/aaaaaaaaaaaaaaaa.jpg\" alt=\"x\">\n",
        "[ref]: attachment/1_2/bbbbbbbbbbbbbbbb.gif\n",
        "- a list item with [a link](notes/other%20note.md)\n",
    };
    std::uniform_int_distribution<size_t> pick(0, std::size(lines) - 1);
    QString text;
    while (text.size() < length)
        text += QString::fromUtf8(lines[pick(rng)]);
    return text;
}

void scan(benchmark::State &state, const QString &text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(findLinkReferences(text));
    // QString holds two bytes per UTF-16 unit, so 1,000 units count as 2,000 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void BM_OrdinaryNote(benchmark::State &state)
{
    scan(state, ordinaryNote(state.range(0)));
}

void BM_OpenBrackets(benchmark::State &state)
{
    scan(state, repeated("[", state.range(0)));
}

void BM_AlternatingBackticks(benchmark::State &state)
{
    scan(state, repeated("`a``b", state.range(0)));
}

void BM_UnclosedImgTags(benchmark::State &state)
{
    scan(state, repeated("<img ", state.range(0)));
}

void BM_UnclosedDestinations(benchmark::State &state)
{
    scan(state, repeated("[](x", state.range(0)));
}

void BM_UnclosedParenTitles(benchmark::State &state)
{
    // The line break after the destination lets the next parenthesis open a title, and no closing
    // one ever follows.
    scan(state, repeated("[](a\n(", state.range(0)));
}

} // namespace

// Multiplying by 10 gives four sizes: 1,000, 10,000, 100,000 and 1,000,000.
BENCHMARK(BM_OrdinaryNote)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_OpenBrackets)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_AlternatingBackticks)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_UnclosedImgTags)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_UnclosedDestinations)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_UnclosedParenTitles)->RangeMultiplier(10)->Range(1000, 1000000);

BENCHMARK_MAIN();
