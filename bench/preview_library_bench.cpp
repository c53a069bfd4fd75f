// The whole-note preview (block models of every chunk, cold cache) beside the Markdown library's
// own in-process parse of the same text (parser made, text fed, document finished and freed),
// in one run. Notes: many small blocks; 2,000 paragraphs with 2,000 reference definitions after
// or before them; ordinary text with a 100 KB chunk of each shape the library is quadratic on,
// beside the library on the ordinary text alone; a real release-notes file when present.
//
//   preview_library_bench --write DIR    write each note to DIR/<name>.md and exit
//   preview_library_bench --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include "editor/preview/PreviewRenderer.h"

#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QCoreApplication>
#include <QFile>

#include <functional>
#include <string>
#include <vector>

namespace {

QString smallBlocks(int n)
{
    QString out;
    for (int i = 0; i < n; ++i) {
        switch (i % 4) {
        case 0: out += QStringLiteral("Paragraph %1 with *some* text and `code`.\n\n").arg(i); break;
        case 1: out += QStringLiteral("## Heading %1\n\n").arg(i); break;
        case 2: out += QStringLiteral("- item %1\n- item **two**\n\n").arg(i); break;
        default: out += QStringLiteral("> quoted %1 with [a link](https://example.com/%1)\n\n").arg(i); break;
        }
    }
    return out;
}

QString definitions(int n, bool first)
{
    QString paragraphs;
    QString defs;
    for (int i = 0; i < n; ++i) {
        paragraphs += QStringLiteral("Paragraph %1 links [the page][r%1] and [r%1].\n\n").arg(i);
        defs += QStringLiteral("[r%1]: https://example.com/page/%1 \"Page %1\"\n").arg(i);
    }
    return first ? QString(defs + u'\n' + paragraphs) : QString(paragraphs + defs);
}

// A chunk of about 100 KB of the shape.
QString shapeChunk(const QString &unit)
{
    return unit.repeated(int(102400 / unit.size()));
}

const QString &ordinary()
{
    static const QString text = smallBlocks(1000);
    return text;
}

QString releaseNotes()
{
    QFile in(QStringLiteral("/usr/share/doc/nodejs/changelogs/CHANGELOG_V12.md"));
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

struct Note
{
    std::string name;
    QString text;
    QString baseline;  // what the library parses beside it: the text itself, or the text without the shape
};

const std::vector<Note> &notes()
{
    static const std::vector<Note> all = [] {
        std::vector<Note> out;
        const auto add = [&out](const char *name, const QString &text, const QString &baseline) {
            out.push_back({name, text, baseline.isNull() ? text : baseline});
        };
        add("smallBlocks800", smallBlocks(800), {});
        add("smallBlocks20000", smallBlocks(20000), {});
        add("definitions2000After", definitions(2000, false), {});
        add("definitions2000First", definitions(2000, true), {});
        const QString shapes[][2] = {
            {QStringLiteral("unusableDelimiterRows"), QStringLiteral("x\n|---|---|\n")},
            {QStringLiteral("headerLikeRows"), QStringLiteral("a|b|c\n|---|---|\n")},
            {QStringLiteral("webAddressRuns"), QStringLiteral("www.a_")},
            {QStringLiteral("processingInstructions"), QStringLiteral("x<?")},
        };
        for (const auto &[name, unit] : shapes)
            add(qPrintable(name), ordinary() + shapeChunk(unit), ordinary());
        const QString notesFile = releaseNotes();
        if (!notesFile.isEmpty())
            add("releaseNotes", notesFile, {});
        return out;
    }();
    return all;
}

void libraryParse(const QByteArray &bytes)
{
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
    cmark_node *doc = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
    cmark_parser_free(parser);
}

void BM_Library(benchmark::State &state, const Note *note)
{
    const QByteArray bytes = note->baseline.toUtf8();
    for (auto _ : state)
        libraryParse(bytes);
    state.counters["kb"] = double(bytes.size()) / 1024;
}

void BM_Preview(benchmark::State &state, const Note *note)
{
    const PreviewRenderConfig config = buildPreviewConfig(previewTextStyle(QString(), 16));
    for (auto _ : state) {
        PreviewRenderCache cache;
        const QList<PreviewBlock> blocks = renderMarkdownBlocks(note->text, cache, config, QStringLiteral("k"));
        benchmark::DoNotOptimize(blocks.size());
    }
    state.counters["kb"] = double(note->text.toUtf8().size()) / 1024;
}

bool writeNotes(const QString &dir)
{
    for (const Note &note : notes()) {
        QFile out(dir + u'/' + QString::fromStdString(note.name) + QStringLiteral(".md"));
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(note.text.toUtf8());
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    cmark_gfm_core_extensions_ensure_registered();
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--write")
            return writeNotes(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
    }
    for (const Note &note : notes()) {
        benchmark::RegisterBenchmark(("library/" + note.name).c_str(), BM_Library, &note)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("preview/" + note.name).c_str(), BM_Preview, &note)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
