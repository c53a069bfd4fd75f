// Editor text logic on a generated 1 MB text of 20,000 lines (fixed seed).
#include "editor/EditHistory.h"
#include "editor/LineIndex.h"
#include "editor/MarkdownInputRules.h"
#include "editor/Scheduler.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>

namespace {

// Timers never fire here: every snapshot is taken explicitly.
class IdleScheduler : public Scheduler
{
public:
    Handle schedule(int, std::function<void()>) override { return ++m_next; }
    void cancel(Handle) override {}

private:
    Handle m_next = 0;
};

const QString &bigText()
{
    static const QString text = []() {
        std::mt19937 rng(1234);
        static const char *words[] = {"note", "编辑", "markdown", "list", "草稿", "preview", "line", "text"};
        QString t;
        t.reserve(1'050'000);
        for (int line = 0; line < 20000; ++line) {
            QString l;
            while (l.size() < 50)
                l += QString::fromUtf8(words[rng() % 8]) + QLatin1Char(' ');
            t += l.left(50) + QLatin1Char('\n');
        }
        return t;
    }();
    return text;
}

QString numberedList(int items)
{
    QString t;
    for (int i = 1; i <= items; ++i)
        t += QString::number(i) + QStringLiteral(". item number ") + QString::number(i) + QLatin1Char('\n');
    t.chop(1);
    return t;
}

// A snapshot push after a one-unit edit in the middle of the text.
void BM_HistoryPush(benchmark::State &state)
{
    IdleScheduler scheduler;
    EditorValue field{bigText(), TextSelection::collapsed(0), {}};
    EditHistory history(scheduler, [&]() { return field; });
    const int middle = int(field.text.size() / 2);
    bool grow = true;
    for (auto _ : state) {
        if (grow)
            field.text.insert(middle, QLatin1Char('x'));
        else
            field.text.remove(middle, 1);
        grow = !grow;
        field.selection = TextSelection::collapsed(middle);
        history.onTextChanged(field.text, field.selection);
        history.recordSnapshot();
    }
    state.counters["stored_units"] = double(history.storedUnits());
}
BENCHMARK(BM_HistoryPush)->Unit(benchmark::kMicrosecond);

// One undo and one redo with 50 snapshots held.
void BM_HistoryUndoRedo(benchmark::State &state)
{
    IdleScheduler scheduler;
    EditorValue field{bigText(), TextSelection::collapsed(0), {}};
    EditHistory history(scheduler, [&]() { return field; });
    const EditHistory::Apply apply = [&](const EditorValue &v) {
        field.text = v.text;
        field.selection = v.selection;
        history.onTextChanged(field.text, field.selection);
    };
    for (int i = 0; i < 50; ++i) {
        const int at = int(field.text.size()) * i / 50;
        field.text.insert(at, QStringLiteral("word "));
        field.selection = TextSelection::collapsed(at + 5);
        history.onTextChanged(field.text, field.selection);
    }
    for (auto _ : state) {
        history.undo(apply);
        history.redo(apply);
    }
}
BENCHMARK(BM_HistoryUndoRedo)->Unit(benchmark::kMicrosecond);

// The line index after one keystroke at the start (0), middle (50) or end (100) of the text:
// the index follows two texts that differ by one typed line end.
void BM_LineIndexKeystroke(benchmark::State &state)
{
    const QString &before = bigText();
    const int at = int(before.size() * state.range(0) / 100);
    QString after = before;
    after.insert(at, QLatin1Char('\n'));
    LineIndex index;
    index.starts(before);
    bool grow = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.starts(grow ? after : before).size());
        grow = !grow;
    }
}
BENCHMARK(BM_LineIndexKeystroke)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// The rebuild the index avoids, for comparison.
void BM_LineIndexRebuild(benchmark::State &state)
{
    const QString &text = bigText();
    for (auto _ : state)
        benchmark::DoNotOptimize(LineIndex::build(text).size());
}
BENCHMARK(BM_LineIndexRebuild)->Unit(benchmark::kMicrosecond);

// Enter at the end of an item of a 5,000-item numbered list: at item 1 (the whole list
// renumbers), at item 2,500 (half of it) and at the last item (nothing to renumber).
void BM_EnterInNumberedList(benchmark::State &state)
{
    const QString text = numberedList(5000);
    const int item = int(state.range(0));
    int caret = 0;
    for (int line = 0; line < item; ++line)
        caret = int(text.indexOf(QLatin1Char('\n'), caret + 1));
    if (caret < 0)
        caret = int(text.size());
    const EditorValue old{text, TextSelection::collapsed(caret), {}};
    const EditorValue proposed{text.left(caret) + QLatin1Char('\n') + text.mid(caret),
                               TextSelection::collapsed(caret + 1), {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(continueListOnEdit(old, proposed).text.size());
}
BENCHMARK(BM_EnterInNumberedList)->Arg(1)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
