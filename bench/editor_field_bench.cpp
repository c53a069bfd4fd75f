// The editor field against a bare QTextEdit on a generated 1 MB note of 20,000 lines (fixed
// seed): opening it, one keystroke until the event loop is idle at the start, the middle and the
// end, and a 100 KB paste in the middle. Run on the offscreen platform (real layout and painting
// into the window's backing store).
#include "core/ConfigService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "editor/EditorController.h"
#include "editor/QtScheduler.h"
#include "editor/preview/OutlineHeadings.h"
#include "editor/ui/EditorTextField.h"
#include "store/DataLocation.h"
#include "store/DatabaseService.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>
#include <random>

namespace {

// Each line is cut to 50 UTF-16 units and gets a line end, so the text is 20,000 * 51 = 1,020,000
// units, within the reserved 1,050,000. It is built on the first call and shared from then on, so
// caret offsets computed from its size fit every rig that holds it.
const QString &bigText()
{
    static const QString text = [] {
        std::mt19937 rng(4321);
        static const char *words[] = {"note", "编辑", "markdown", "list", "草稿", "preview", "line", "text", "段落"};
        QString t;
        t.reserve(1'050'000);
        for (int line = 0; line < 20000; ++line) {
            QString l;
            if (line % 40 == 0)
                l = QStringLiteral("## heading ");
            // The last word may run past 50 units; left(50) trims it, so a line can end in the
            // middle of a word.
            while (l.size() < 50)
                l += QString::fromUtf8(words[rng() % 9]) + QLatin1Char(' ');
            t += l.left(50) + QLatin1Char('\n');
        }
        return t;
    }();
    return text;
}

const QString &pasteText()
{
    // Sizes are UTF-16 units, not bytes. 200,000 = 3,921 * 51 + 29, so the paste begins 29 units
    // into a line, ends 18 units into another and holds 1,961 line ends.
    static const QString text = bigText().mid(200'000, 100'000);
    return text;
}

class TempLocation : public DataLocation
{
public:
    explicit TempLocation(QString dir) : m_dir(std::move(dir)) {}
    QString dataDirectory() const override { return m_dir; }
    // mkpath creates the missing directories and also returns true when the path already exists,
    // so asking again is fine.
    bool isDataDirectoryWritable() override { return QDir().mkpath(m_dir); }

private:
    QString m_dir;
};

// Lets everything queued run: edits taken, layout, paint.
void toIdle(QWidget *viewport)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // repaint() paints at once instead of queueing an update, so the cost of painting falls inside
    // the span being timed.
    viewport->repaint();
}

// Lays the whole document out (as scrolling to its end would).
void layoutAll(QTextEdit &edit)
{
    QTextDocument *doc = edit.document();
    // Qt lays a document out lazily from the top, so asking for the last block's rectangle forces
    // the blocks before it to be laid out. The rectangle itself is not needed.
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
}

void typeKey(QWidget *target, int key, const QString &text)
{
    // sendEvent delivers synchronously and does not take ownership, so the events can live on the
    // stack; postEvent would need them on the heap.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// The editor field bound to a controller holding the note, as on the editor page.
struct FieldRig
{
    FieldRig()
    {
        // The order matters: the config service is in the registry before the layout settings are
        // loaded from it, and the controller is built last because it takes the database, the
        // layout settings and the scheduler.
        config = &registry.put(createConfigService(dir.path(), nullptr));
        layout = &LayoutSettingsService::load(registry);
        location = std::make_unique<TempLocation>(dir.filePath(QStringLiteral("database")));
        database = std::make_unique<DatabaseService>(*location);
        controller = std::make_unique<EditorController>(*database, *layout, nullptr, scheduler);
        controller->setOutlineParser([](const QString &text) { return parseOutlineHeadings(text); });
        controller->startUp();
        field.resize(800, 600);
        field.setController(controller.get());
        field.show();
        field.setFocus();
    }

    ~FieldRig()
    {
        // The field lets go of the controller while both are alive, before the controller shuts
        // down.
        field.setController(nullptr);
        controller->shutDown();
    }

    void open(const QString &text)
    {
        Note note;
        note.content = text;
        note.notebookId = kDefaultNotebookId;
        // The wait blocks this thread without running its event loop, so the events queued
        // meanwhile are handled by the processEvents call after it.
        controller->openNote(std::nullopt, false, note, true, std::nullopt, std::nullopt).waitForFinished();
        QCoreApplication::processEvents();
    }

    void placeCaret(int offset)
    {
        EditorValue v = controller->value();
        v.selection = TextSelection::collapsed(offset);
        // Only the selection differs from the current value. Running to idle afterwards keeps the
        // work of moving the caret out of the next timed span.
        controller->setValue(v);
        toIdle(field.viewport());
    }

    // Members are destroyed in reverse order: the field first, then the controller, the scheduler
    // and the database, and the temporary directory last, once its users are gone. Keep this order
    // when adding members.
    QTemporaryDir dir;
    ServiceRegistry registry;
    ConfigService *config = nullptr;
    LayoutSettingsService *layout = nullptr;
    std::unique_ptr<TempLocation> location;
    std::unique_ptr<DatabaseService> database;
    QtScheduler scheduler;
    std::unique_ptr<EditorController> controller;
    EditorTextField field;
};

struct BareRig
{
    BareRig()
    {
        edit.resize(800, 600);
        edit.setAcceptRichText(false);
        edit.show();
        edit.setFocus();
    }

    // The bare field set up as the editor field is: its font, wrapping and line height (the
    // block format of every line).
    void setTextStyled(const QString &text)
    {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // 16 pixels * 0.75 = 12 points; the fixed line height below is 16 * 1.6 = 25.6.
        font.setPointSizeF(16 * 0.75);
        edit.document()->setDefaultFont(font);
        edit.setFont(font);
        edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit.document()->setDocumentMargin(0);
        edit.clear();
        QTextBlockFormat format;
        format.setLineHeight(16 * 1.6, QTextBlockFormat::FixedHeight);
        QTextCursor c(edit.document());
        // The format is set on the single empty block first, because each line end in the inserted
        // text starts a block that inherits it. Set after the insertion, it would reach only the
        // cursor's block.
        c.setBlockFormat(format);
        c.insertText(text);
    }

    void placeCaret(int offset)
    {
        QTextCursor c = edit.textCursor();
        c.setPosition(offset);
        edit.setTextCursor(c);
        toIdle(edit.viewport());
    }

    QTextEdit edit;
};

FieldRig &fieldRig()
{
    // Built on first use and never deleted, so no widget is destroyed after the QApplication in
    // main has gone. The benchmarks share this rig, so each has to leave the text as it found it.
    static FieldRig *rig = [] {
        auto *r = new FieldRig;
        r->open(bigText());
        layoutAll(r->field);
        return r;
    }();
    return *rig;
}

BareRig &bareRig()
{
    static BareRig *rig = [] {
        auto *r = new BareRig;
        r->edit.setPlainText(bigText());
        layoutAll(r->edit);
        return r;
    }();
    return *rig;
}

BareRig &bareStyledRig()
{
    static BareRig *rig = [] {
        auto *r = new BareRig;
        r->setTextStyled(bigText());
        layoutAll(r->edit);
        return r;
    }();
    return *rig;
}

int caretFor(int where, int length)
{
    // For the 1,020,000 units of bigText() the carets are 0, 510,000 and 1,020,000. Since 510,000
    // = 10,000 * 51, the middle one sits at the start of a line, and that line is a heading
    // (10,000 % 40 == 0).
    return where == 0 ? 0 : where == 1 ? length / 2 : length;
}

void BM_OpenField(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<FieldRig>();
        // The first show and paint of the empty field are finished before the clock starts.
        toIdle(rig->field.viewport());
        state.ResumeTiming();
        rig->open(bigText());
        layoutAll(rig->field);
        toIdle(rig->field.viewport());
        state.PauseTiming();
        // Tearing the rig down is not timed. The clock must run again before the iteration ends,
        // as pauses and resumes have to pair up.
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenField)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenBare(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<BareRig>();
        toIdle(rig->edit.viewport());
        state.ResumeTiming();
        rig->edit.setPlainText(bigText());
        layoutAll(rig->edit);
        toIdle(rig->edit.viewport());
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenBare)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenBareStyled(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<BareRig>();
        toIdle(rig->edit.viewport());
        state.ResumeTiming();
        // Styling is part of the timed open here, since the block format has to be in place before
        // the text goes in.
        rig->setTextStyled(bigText());
        layoutAll(rig->edit);
        toIdle(rig->edit.viewport());
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenBareStyled)->Unit(benchmark::kMillisecond)->Iterations(5);

// One typed character until idle; a Backspace (not timed) takes it away again.
void BM_KeystrokeField(benchmark::State &state)
{
    FieldRig &rig = fieldRig();
    rig.placeCaret(caretFor(int(state.range(0)), int(bigText().size())));
    for (auto _ : state) {
        typeKey(&rig.field, Qt::Key_A, QStringLiteral("a"));
        toIdle(rig.field.viewport());
        state.PauseTiming();
        // The Backspace restores both text and caret, so each iteration types at the same offset
        // into the same text.
        typeKey(&rig.field, Qt::Key_Backspace, QString());
        toIdle(rig.field.viewport());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeField)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void keystrokeBare(benchmark::State &state, BareRig &rig)
{
    rig.placeCaret(caretFor(int(state.range(0)), int(bigText().size())));
    for (auto _ : state) {
        typeKey(&rig.edit, Qt::Key_A, QStringLiteral("a"));
        toIdle(rig.edit.viewport());
        state.PauseTiming();
        typeKey(&rig.edit, Qt::Key_Backspace, QString());
        toIdle(rig.edit.viewport());
        state.ResumeTiming();
    }
}
void BM_KeystrokeBare(benchmark::State &state)
{
    keystrokeBare(state, bareRig());
}
BENCHMARK(BM_KeystrokeBare)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same with the editor field's font, wrapping and line height.
void BM_KeystrokeBareStyled(benchmark::State &state)
{
    keystrokeBare(state, bareStyledRig());
}
BENCHMARK(BM_KeystrokeBareStyled)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// 100 KB of lines pasted in the middle until idle; the text is put back (not timed).
void BM_PasteField(benchmark::State &state)
{
    FieldRig &rig = fieldRig();
    const int middle = int(bigText().size() / 2);
    for (auto _ : state) {
        state.PauseTiming();
        // Needed on the first pass too, as an earlier benchmark may have left the shared rig's
        // caret elsewhere.
        rig.placeCaret(middle);
        state.ResumeTiming();
        rig.field.insertAsEdit(pasteText());
        toIdle(rig.field.viewport());
        state.PauseTiming();
        rig.controller->setValue({bigText(), TextSelection::collapsed(middle), {}});
        toIdle(rig.field.viewport());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteField)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PasteBare(benchmark::State &state)
{
    BareRig &rig = bareRig();
    const int middle = int(bigText().size() / 2);
    for (auto _ : state) {
        state.PauseTiming();
        rig.placeCaret(middle);
        state.ResumeTiming();
        // textCursor() returns a copy, but inserting through it edits the widget's document.
        rig.edit.textCursor().insertText(pasteText());
        toIdle(rig.edit.viewport());
        state.PauseTiming();
        QTextCursor c = rig.edit.textCursor();
        c.setPosition(middle);
        // A line end takes one document position, like any other unit, so the pasted range is
        // exactly 510,000 to 610,000. Removing just that range leaves the rest of the document in
        // place.
        c.setPosition(middle + int(pasteText().size()), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        toIdle(rig.edit.viewport());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteBare)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so the variable has to be set
    // before that; a value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // It has to exist before any rig creates a widget. QApplication and then Initialize take their
    // own options out of argv, and whatever is left over ends the run with 1.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
