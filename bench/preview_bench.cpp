// Benchmarks of the preview renderer on a generated note of about 1 MB (UTF-8) of mixed Markdown:
// headings, paragraphs with inline styles and links, lists with tasks, tables, code blocks,
// quotes, images and rules. The data comes from a fixed seed; the planted keyword occurs exactly
// 10,000 times in plain text.
//
//   preview_bench --write FILE     write the note to FILE and exit
//   preview_bench [benchmark flags]

#include "editor/preview/PreviewChunks.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/preview/SearchHighlighter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Generates one large note and times splitting it into chunks, rendering it with an empty or a
// filled cache, searching it, and moving the current search hit. Generator writes the text once,
// note() keeps it, and editedNote() derives a copy with one more character, so the benchmarks
// share their input. How long each PreviewRenderCache lives decides what a benchmark measures. The
// number of planted keywords is also the hit count that the search benchmarks expect, and they
// report an error when it differs.
constexpr unsigned kSeed = 20240611;
constexpr qsizetype kTargetBytes = 1'000'000;
constexpr int kPlantedHits = 10'000;
// The generator's own words never hold q, x, y or z, so the keyword occurs only where planted.
const QString kKeyword = QStringLiteral("quixotry");

const char *const kWords[] = {
    "note",  "the",    "and",   "of",    "market", "plan",   "write", "read",  "tree",  "stone",
    "river", "garden", "light", "paper", "old",    "new",    "small", "large", "list",  "idea",
    "time",  "road",   "house", "bird",  "clear",  "simple", "long",  "short", "green", "blue",
    "笔记",  "今天",   "计划",  "想法",  "花园",   "河流",   "读书",  "写作",  "时间",  "道路",
};

// All choices come from one random stream, so adding, removing or moving a single draw changes the
// text after it. An instance serves for one note: m_planted is not reset, so a second call of
// note() would plant no keywords.
class Generator
{
public:
    Generator() : m_rng(kSeed) {}

    QString note()
    {
        QString text;
        qsizetype bytes = 0;
        int section = 0;
        // The size is checked between sections, so the loop ends on a whole section and may pass
        // the target.
        while (bytes < kTargetBytes) {
            const qsizetype sectionStart = text.size();
            text += QStringLiteral("## Section %1 %2\n\n").arg(++section).arg(words(3));
            for (int block = 0; block < 6; ++block) {
                switch (pick(10)) {
                case 0: case 1: case 2: case 3: text += paragraph(); break;
                case 4: case 5: text += list(); break;
                case 6: text += table(); break;
                case 7: text += code(); break;
                case 8: text += QStringLiteral("> ") + sentence() + u'\n' + QStringLiteral("> ") + sentence() + u'\n'; break;
                default:
                    // A draw has 32 bits, at most eight hex digits, so zeros pad the name on the
                    // left: 1a2b3c4d becomes 000000001a2b3c4d.
                    text += QStringLiteral("![%1](attachment/%2_%3/%4.png)\n").arg(words(1)).arg(pick(12) + 1)
                                .arg(pick(28) + 1).arg(QString::number(m_rng(), 16).rightJustified(16, u'0'));
                }
                // A block already ends its last line, so one more newline makes the blank line
                // that keeps it apart from the next block; two make a wider gap.
                text += pick(4) == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n");
            }
            // The blank line before the rule matters: directly under a paragraph, the dashes would
            // turn that text into a heading.
            if (pick(5) == 0)
                text += QStringLiteral("---\n\n");
            bytes += QStringView(text).mid(sectionStart).toUtf8().size();
        }
        // Makes up whatever the sentences left unplanted: with 9,990 planted, ten such paragraphs
        // follow. They are not counted in bytes.
        for (; m_planted < kPlantedHits; ++m_planted)
            text += QStringLiteral("Extra %1 line.\n\n").arg(kKeyword);
        return text;
    }

private:
    // Gives 0 to n - 1, so n must be above zero. The modulo is unsigned because a draw can exceed
    // the int range.
    int pick(int n) { return int(m_rng() % unsigned(n)); }

    QString words(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QString::fromUtf8(kWords[pick(int(std::size(kWords)))]);
        return out.join(u' ');
    }

    // Four to eleven plain words, then in five cases of eight a styled or linked tail. The keyword
    // goes after the tail, outside its marks, so it stays plain text.
    QString sentence()
    {
        QString s = words(4 + pick(8));
        switch (pick(8)) {
        case 0: s += QStringLiteral(" *%1*").arg(words(2)); break;
        case 1: s += QStringLiteral(" **%1**").arg(words(1)); break;
        case 2: s += QStringLiteral(" `%1()`").arg(words(1)); break;
        case 3: s += QStringLiteral(" [%1](https://example.com/%2)").arg(words(2)).arg(pick(1000)); break;
        case 4: s += QStringLiteral(" ~~%1~~").arg(words(1)); break;
        default: break;
        }
        if (m_planted < kPlantedHits && pick(2) == 0) {
            s += u' ' + kKeyword;
            ++m_planted;
        }
        return s + u'.';
    }

    QString paragraph()
    {
        QString p;
        for (int i = 2 + pick(4); i > 0; --i)
            p += sentence() + u'\n';
        return p;
    }

    QString list()
    {
        QString l;
        const bool ordered = pick(2) == 0;
        // The limit is drawn anew at each test, giving three to six items: a fourth follows with
        // chance 3/4, then a fifth with 1/2 and a sixth with 1/4.
        for (int i = 0; i < 3 + pick(4); ++i) {
            l += ordered ? QStringLiteral("%1. ").arg(i + 1) : QStringLiteral("- ");
            if (!ordered && pick(3) == 0)
                l += pick(2) ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
            l += sentence() + u'\n';
            // Three spaces reach the content column of both the dash and the one-digit number
            // markers, so the line nests in either kind of list.
            if (pick(4) == 0)
                l += QStringLiteral("   - ") + sentence() + u'\n';
        }
        return l;
    }

    QString table()
    {
        QString t = QStringLiteral("| %1 | %2 | %3 |\n|:--|:-:|--:|\n").arg(words(1), words(1), words(1));
        for (int r = 0; r < 3 + pick(3); ++r)
            t += QStringLiteral("| %1 | %2 | %3 |\n").arg(words(2), words(1)).arg(pick(10000));
        return t;
    }

    QString code()
    {
        QString c = pick(2) ? QStringLiteral("```cpp\n") : QStringLiteral("```python\n");
        for (int i = 0; i < 5 + pick(10); ++i)
            c += QStringLiteral("    value_%1 = compute(%2);\n").arg(i).arg(pick(100));
        // A blank line inside the fence does not end the code block, so this stays one block with
        // a gap in it.
        if (pick(3) == 0)
            c += QStringLiteral("\n    // after a blank line\n");
        return c + QStringLiteral("```\n");
    }

    std::mt19937 m_rng;
    int m_planted = 0;
};

const QString &note()
{
    static const QString text = Generator().note();
    return text;
}

// The note with one character added in a paragraph near its middle.
const QString &editedNote()
{
    static const QString text = [] {
        QString t = note();
        // The letter goes before the full stop, so "stone." becomes "stonex." and the line
        // structure stays as it was.
        qsizetype at = t.indexOf(QStringLiteral(".\n"), t.size() / 2);
        t.insert(at, u'x');
        return t;
    }();
    return text;
}

const PreviewRenderConfig &config()
{
    static const PreviewRenderConfig c = buildPreviewConfig(previewTextStyle(QStringLiteral("Noto Sans"), 16));
    return c;
}

const QString kConfigKey = QStringLiteral("noto_sans|16|#F8F8F8|#1976D2|20");

void BM_SplitIntoChunks(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(splitIntoChunks(note()));
    state.SetBytesProcessed(int64_t(state.iterations()) * note().toUtf8().size());
}

void BM_ColdRender(benchmark::State &state)
{
    qsizetype blocks = 0;
    for (auto _ : state) {
        // A new cache per pass keeps earlier results out; making and freeing it is part of the
        // measured time.
        PreviewRenderCache cache;
        const QList<PreviewBlock> result = renderMarkdownBlocks(note(), cache, config(), kConfigKey);
        blocks = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["blocks"] = double(blocks);
    state.SetBytesProcessed(int64_t(state.iterations()) * note().toUtf8().size());
}

void BM_WarmRenderAfterEdit(benchmark::State &state)
{
    PreviewRenderCache cache;
    renderMarkdownBlocks(note(), cache, config(), kConfigKey);
    bool edited = false;
    int misses = 0;
    for (auto _ : state) {
        // Flipped before the render: the cache was filled from note(), so the first pass must take
        // the edited text. Each later pass again differs from the one before by one character.
        edited = !edited;
        const QList<PreviewBlock> result = renderMarkdownBlocks(edited ? editedNote() : note(), cache, config(), kConfigKey);
        misses = cache.misses;
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["misses"] = misses;
}

void BM_SearchRender10kHits(benchmark::State &state)
{
    // Lives across the passes, so only the first one starts with an empty cache.
    PreviewRenderCache cache;
    int hits = 0;
    for (auto _ : state) {
        const PreviewRenderResult result = renderPreview(note(), cache, config(), kConfigKey, {kKeyword}, 0);
        hits = result.hitCount;
        benchmark::DoNotOptimize(result.blocks.data());
    }
    if (hits != kPlantedHits)
        state.SkipWithError("unexpected hit count");
    state.counters["hits"] = hits;
}

// Pieces of every text run of a block, as a repaint of the block computes them.
int paintPieces(const PreviewNode &node, const SearchHighlighter &highlighter)
{
    int pieces = 0;
    for (const PreviewInline &run : node.inlines) {
        if (!run.hits.isEmpty())
            pieces += int(highlighter.pieces(int(run.text.size()), run.hits, run.firstHitIndex).size());
    }
    for (const PreviewNode &child : node.children)
        pieces += paintPieces(child, highlighter);
    return pieces;
}

void BM_MoveCurrentHit(benchmark::State &state)
{
    PreviewRenderCache cache;
    const PreviewRenderResult result = renderPreview(note(), cache, config(), kConfigKey, {kKeyword}, 0);
    // Besides checking the input, this keeps an empty result away from the modulo and the lookup
    // at index 0 below.
    if (result.hitCount != kPlantedHits) {
        state.SkipWithError("unexpected hit count");
        return;
    }
    int current = 0;
    for (auto _ : state) {
        const int previousBlock = result.hitToBlock[current];
        current = (current + 1) % result.hitCount;
        result.highlighter->setCurrentHitIndex(current);
        const int block = result.hitToBlock[current];
        int pieces = paintPieces(*result.blocks[block].view, *result.highlighter);
        // The block that loses the current hit is computed too, but not twice when both hits share
        // one block.
        if (previousBlock != block)
            pieces += paintPieces(*result.blocks[previousBlock].view, *result.highlighter);
        benchmark::DoNotOptimize(pieces);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--write") {
        // The target is replaced only by commit(), so a failed write leaves an existing file as it
        // was.
        QSaveFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::WriteOnly) || file.write(note().toUtf8()) < 0 || !file.commit()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        std::printf("%s: %lld bytes\n", argv[2], static_cast<long long>(note().toUtf8().size()));
        return 0;
    }
    benchmark::RegisterBenchmark("splitIntoChunks", BM_SplitIntoChunks)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("coldRender", BM_ColdRender)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("warmRenderAfterEdit", BM_WarmRenderAfterEdit)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("searchRender10kHits", BM_SearchRender10kHits)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("moveCurrentHit", BM_MoveCurrentHit)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
