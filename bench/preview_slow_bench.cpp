// Notes the Markdown parser or the text layout needs seconds for: a table row of 24,500 columns,
// "x<?" repeated 33,333 times (both quadratic in the parser) and one line of 40,000 nested "*["
// (slow in any text layout). For each shape: the block models alone (what the preview's worker
// does), the layout of the blocks at the pane's width, and the editor page as main builds it:
// the time from opening the note to a preview without pending blocks and the UI thread's longest
// stall (a 2 ms heartbeat timer) while the note opens and 20 keys are typed, with the editor
// field beside the preview and with the preview alone.
//
//   preview_slow_bench --write DIR    write each shape to DIR/<shape>.md and exit
//   preview_slow_bench [benchmark flags]

#include "BenchApp.h"
#include "EditorPageBench.h"

#include "core/AppServices.h"
#include "core/ServiceRegistry.h"
#include "core/ui/RootApp.h"
#include "editor/EditorController.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorPageCommands.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/PreviewBlockLayout.h"
#include "editor/ui/PreviewPageParts.h"
#include "editor/ui/PreviewPane.h"
#include "screens/HomeController.h"
#include "screens/HomeEditorHost.h"
#include "screens/ui/EditorScreenParts.h"
#include "store/DatabaseService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

struct Shape
{
    const char *name;
    QString (*text)();
};

QString wideTableRow()
{
    QString header;
    QString rule;
    for (int i = 0; i < 24500; ++i) {
        header += QStringLiteral("|c");
        rule += QStringLiteral("|-");
    }
    return header + QStringLiteral("|\n") + rule + QStringLiteral("|");
}

QString repeatedPiOpener() { return QStringLiteral("x<?").repeated(33333); }

QString linksInEmphasis()
{
    return QStringLiteral("*[").repeated(40000) + QStringLiteral("w0") + QStringLiteral("](u)*").repeated(40000);
}

// A paragraph meeting delimiter rows it cannot use (quadratic in the table extension), a web
// address run of "www.a_" (quadratic in the autolink extension), both about 100 KB, and 2,000
// paragraphs with their 2,000 reference definitions at the bottom.
QString unusableDelimiterRows() { return QStringLiteral("x\n|---|---|\n").repeated(8000).chopped(1); }

QString webAddressRuns() { return QStringLiteral("www.a_").repeated(16000); }

QString twoThousandDefinitions()
{
    QString paragraphs;
    QString definitions;
    for (int i = 0; i < 2000; ++i) {
        paragraphs += QStringLiteral("Paragraph %1 links [the page][r%1].\n\n").arg(i);
        definitions += QStringLiteral("[r%1]: https://example.com/page/%1\n").arg(i);
    }
    return paragraphs + definitions;
}

const Shape kShapes[] = {
    {"WideTableRow", wideTableRow},
    {"RepeatedPiOpener", repeatedPiOpener},
    {"LinksInEmphasisLine", linksInEmphasis},
    {"UnusableDelimiterRows", unusableDelimiterRows},
    {"WebAddressRuns", webAddressRuns},
    {"TwoThousandDefinitions", twoThousandDefinitions},
};

// The note as it is opened: a heading, the shape, a closing paragraph.
QString noteOf(const Shape &shape) { return QStringLiteral("# 标题\n\n") + shape.text() + QStringLiteral("\n\n尾段\n"); }

using BenchApp::await;

void settle(int ms) { EditorPageBench::settle(ms); }

PreviewRenderConfig benchConfig() { return buildPreviewConfig(previewTextStyle(QString(), 16)); }

void BM_SlowShapeModels(benchmark::State &state, const Shape &shape)
{
    const QString note = noteOf(shape);
    for (auto _ : state) {
        PreviewRenderCache cache;
        const PreviewRenderResult result = renderPreview(note, cache, benchConfig(), QStringLiteral("k"), {}, -1);
        benchmark::DoNotOptimize(result.blocks.size());
    }
}

void BM_SlowShapeLayout(benchmark::State &state, const Shape &shape)
{
    PreviewRenderCache cache;
    const PreviewRenderResult result = renderPreview(noteOf(shape), cache, benchConfig(), QStringLiteral("k"), {}, -1);
    PreviewLayoutContext context;
    context.config = benchConfig();
    context.resolveImage = [](const QString &) { return std::optional<QString>(); };
    context.loadImage = [](const QString &, int) { return QImage(); };
    context.highlight = [](const QString &, const QString &) { return std::optional<CodeHighlight>(); };
    for (auto _ : state) {
        double height = 0;
        for (const PreviewBlock &block : result.blocks)
            height += PreviewBlockLayout(*block.view, context, 1200).height();
        benchmark::DoNotOptimize(height);
    }
}

struct PageBench : EditorPageBench
{
    bool previewDone() const
    {
        PreviewPane *pane = page ? previewPaneOf(*page) : nullptr;
        if (!pane || pane->blockCount() == 0)
            return false;
        for (const PreviewBlock &b : pane->blocks()) {
            if (b.pending)
                return false;
        }
        return pane->isLaidOut();
    }
};

// A heartbeat on the UI thread: the longest gap between two of its beats.
struct Heartbeat
{
    QTimer timer;
    QElapsedTimer beat;
    double longest = 0;

    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, beat.nsecsElapsed() / 1e6);
            beat.restart();
        });
        beat.start();
        timer.start();
    }
    double stop()
    {
        longest = std::max(longest, beat.nsecsElapsed() / 1e6);
        timer.stop();
        return longest;
    }
};

void typeKey(QWidget *field, char c)
{
    const QString text(QChar::fromLatin1(c));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendEvent(field, &release);
}

// Where the twenty keys go: the end of the heading, or the middle of the shape's long paragraph.
enum class TypeAt { heading, inShape };

int typingOffset(const Shape &shape, TypeAt at)
{
    const int heading = 4;
    return at == TypeAt::heading ? heading : int(QStringLiteral("# 标题\n\n").size() + shape.text().size() / 2);
}

// With the editor field shown, keys go to it; with the preview alone (the edit pane hidden after
// the note opened), each key is the same edit made through the controller.
void BM_SlowShapePage(benchmark::State &state, const Shape &shape, bool editorShown, TypeAt at)
{
    const int offset = typingOffset(shape, at);
    double openStall = 0;
    double typeStall = 0;
    double scrollStall = 0;
    for (auto _ : state) {
        PageBench b;
        const QString id = b.store(noteOf(shape));
        QElapsedTimer clock;
        Heartbeat opening;
        clock.start();
        QTimer::singleShot(0, [&] { b.show(id); });
        while (!b.previewDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        openStall = std::max(openStall, opening.stop());

        // Twenty keys at the end of the heading, one per 30 ms, as a person types.
        EditorTextField *field = b.page->editorField();
        EditorController *controller = b.page->controller();
        if (!editorShown)
            b.page->toggleViewPane(QStringLiteral("edit"));
        field->setFocus();
        controller->setValue(EditorValue{controller->text(), TextSelection::collapsed(offset), TextRange::empty()});
        settle(50);
        Heartbeat typing;
        for (int i = 0; i < 20; ++i) {
            QTimer::singleShot(0, [field, controller, i, editorShown, offset] {
                const char c = char('a' + i % 26);
                if (editorShown) {
                    typeKey(field, c);
                    return;
                }
                QString text = controller->text();
                text.insert(offset + i, QChar::fromLatin1(c));
                controller->setValue(EditorValue{text, TextSelection::collapsed(offset + 1 + i), TextRange::empty()});
                controller->scheduleRefresh(true);
            });
            settle(30);
        }
        while (!b.previewDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        settle(200);
        typeStall = std::max(typeStall, typing.stop());

        // The preview scrolled from top to bottom and back, a page every 20 ms.
        if (PreviewPane *pane = previewPaneOf(*b.page)) {
            Heartbeat scrolling;
            const double page = pane->viewport()->height();
            for (int step = 0; step < 40; ++step) {
                QTimer::singleShot(0, [pane, page, step] { pane->scrollBy(step < 20 ? page : -page); });
                settle(20);
            }
            settle(100);
            scrollStall = std::max(scrollStall, scrolling.stop());
        }
    }
    state.counters["open_stall_ms"] = openStall;
    state.counters["type_stall_ms"] = typeStall;
    state.counters["scroll_stall_ms"] = scrollStall;
}

// The editor field's text area size and font on the page, read once from a page on a short note.
struct FieldLook
{
    QSize viewport;
    QFont font;
};

const FieldLook &pageFieldLook()
{
    static const FieldLook look = [] {
        PageBench b;
        b.show(b.store(QStringLiteral("# 标题\n")));
        while (!b.previewDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        settle(100);
        EditorTextField *field = b.page->editorField();
        return FieldLook{field->viewport()->size(), field->document()->defaultFont()};
    }();
    return look;
}

// The same note in a bare QTextEdit styled as the field (font, fixed line height, wrapping) at
// the field's size on the page: opening it and the same twenty keys in the middle of the shape.
void BM_SlowShapeBareEdit(benchmark::State &state, const Shape &shape)
{
    const QString note = noteOf(shape);
    const FieldLook &look = pageFieldLook();
    const int offset = typingOffset(shape, TypeAt::inShape);
    double openStall = 0;
    double typeStall = 0;
    for (auto _ : state) {
        QTextEdit edit;
        edit.setAcceptRichText(false);
        edit.setUndoRedoEnabled(false);
        edit.setFrameShape(QFrame::NoFrame);
        edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.document()->setDocumentMargin(0);
        const QFont font = look.font;
        edit.setFont(font);
        edit.resize(look.viewport);
        edit.show();
        settle(100);
        edit.resize(edit.size() + look.viewport - edit.viewport()->size());
        settle(50);
        QElapsedTimer clock;
        Heartbeat opening;
        clock.start();
        QTimer::singleShot(0, [&] {
            auto *doc = new QTextDocument(&edit);
            doc->setDocumentMargin(0);
            doc->setDefaultFont(font);
            doc->setUndoRedoEnabled(false);
            QTextBlockFormat format;
            format.setLineHeight(16 * EditorTextField::lineHeightFactor, QTextBlockFormat::FixedHeight);
            QTextCursor c(doc);
            c.setBlockFormat(format);
            c.insertText(note);
            edit.setDocument(doc);
            edit.repaint();
        });
        settle(50);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        openStall = std::max(openStall, opening.stop());
        edit.setFocus();
        QTextCursor c = edit.textCursor();
        c.setPosition(offset);
        edit.setTextCursor(c);
        edit.ensureCursorVisible();
        settle(50);
        Heartbeat typing;
        for (int i = 0; i < 20; ++i) {
            QTimer::singleShot(0, [&edit, i] { typeKey(&edit, char('a' + i % 26)); });
            settle(30);
        }
        settle(200);
        typeStall = std::max(typeStall, typing.stop());
    }
    state.counters["open_stall_ms"] = openStall;
    state.counters["type_stall_ms"] = typeStall;
}

void registerShapes()
{
    for (const Shape &shape : kShapes) {
        benchmark::RegisterBenchmark((std::string("slowShapeModels/") + shape.name).c_str(), BM_SlowShapeModels, shape)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("slowShapeLayout/") + shape.name).c_str(), BM_SlowShapeLayout, shape)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("slowShapePage/") + shape.name).c_str(), BM_SlowShapePage, shape, true,
                                     TypeAt::heading)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("slowShapePageTypeInShape/") + shape.name).c_str(), BM_SlowShapePage,
                                     shape, true, TypeAt::inShape)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("slowShapeBareEdit/") + shape.name).c_str(), BM_SlowShapeBareEdit, shape)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("slowShapePreviewOnly/") + shape.name).c_str(), BM_SlowShapePage, shape,
                                     false, TypeAt::heading)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
}

bool writeShapes(const QString &dir)
{
    for (const Shape &shape : kShapes) {
        QFile out(dir + u'/' + QString::fromLatin1(shape.name) + QStringLiteral(".md"));
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(noteOf(shape).toUtf8());
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--write")
            return writeShapes(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
    }
    registerShapes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
