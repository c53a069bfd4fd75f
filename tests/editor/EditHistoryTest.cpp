/*
 * Drives an edit history through a simulated text field and checks which edits become separate
 * undo steps. Edits mostly go through one helper that stores the new value and then reports it,
 * and undo and redo restore through that same helper, so the history has to tell its own restores
 * from edits. The history also reads the field through a callback, which lets a test assign the
 * field directly and imitate a change nobody reported. Time moves only when a test advances the
 * virtual scheduler, so the pause that closes a typing step can be hit to the millisecond.
 */
#include "editor/EditHistory.h"
#include "editor/TextOperations.h"
#include "support/VirtualScheduler.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <random>

namespace {

// An editor field whose change listener feeds the history, on a virtual clock.
class EditHistoryTest : public ::testing::Test
{
protected:
    // Declared before the history, which is built with it and must be destroyed first.
    VirtualScheduler clock;
    EditorValue field{QString(), TextSelection::collapsed(0), {}};
    EditHistory history{clock, [this]() { return field; }};
    EditHistory::Apply apply = [this](const EditorValue &v) { set(v.text, v.selection); };

    // The field is updated before the history is told, because the history can read the field back
    // through its callback and must find the new value there.
    void set(const QString &text, TextSelection selection)
    {
        field.text = text;
        field.selection = selection;
        history.onTextChanged(text, selection);
    }
    // Reports one change per UTF-16 unit, inserted at the caret: "x" typed into "ab" with the
    // caret at 1 gives "axb" and caret 2. A selected range is not replaced.
    void type(const QString &s)
    {
        for (QChar c : s) {
            const int p = field.selection.base;
            set(field.text.left(p) + c + field.text.mid(p), TextSelection::collapsed(p + 1));
        }
    }
    // Needs a collapsed caret above 0, since QString::left with a negative length returns the
    // whole string.
    void backspace()
    {
        const int p = field.selection.base;
        set(field.text.left(p - 1) + field.text.mid(p), TextSelection::collapsed(p - 1));
    }
    // What the toolkit's own paste does: one change of the whole piece.
    void paste(const QString &s)
    {
        const EditorValue v = insertAtCaret(field, s);
        set(v.text, v.selection);
    }
    QString undo()
    {
        history.undo(apply);
        return field.text;
    }
    QString redo()
    {
        history.redo(apply);
        return field.text;
    }
};

TEST_F(EditHistoryTest, UndoStepsBackWordByWord)
{
    type(QStringLiteral("hello world"));
    EXPECT_EQ(history.undoCount(), 1) << "one snapshot at the blank, the word after it pending";
    // The pending "world" is recorded first, so this step has "hello " to go back to and the later
    // redo has the full text to return.
    EXPECT_EQ(undo(), QStringLiteral("hello "));
    EXPECT_EQ(field.selection, TextSelection::collapsed(6));
    EXPECT_EQ(undo(), QString());
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(redo(), QStringLiteral("hello "));
    EXPECT_EQ(redo(), QStringLiteral("hello world"));
    EXPECT_FALSE(history.canRedo());
}

TEST_F(EditHistoryTest, PauseOfFiveHundredMillisecondsClosesAStep)
{
    type(QStringLiteral("ab"));
    clock.advance(499);
    EXPECT_EQ(history.undoCount(), 0);
    EXPECT_TRUE(history.isSnapshotPending());
    clock.advance(2);
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_EQ(history.snapshotText(), QStringLiteral("ab"));

    // Every change restarts the wait.
    type(QStringLiteral("c"));
    clock.advance(400);
    type(QStringLiteral("d"));
    clock.advance(400);
    EXPECT_EQ(history.undoCount(), 1);
    // 800 ms have passed since "c" but 400 since "d"; these 100 bring the wait after "d" to
    // exactly 500, which is enough to close the step.
    clock.advance(100);
    EXPECT_EQ(history.undoCount(), 2);
    EXPECT_EQ(undo(), QStringLiteral("ab"));
    EXPECT_EQ(undo(), QString());
}

TEST_F(EditHistoryTest, PasteIsItsOwnStep)
{
    type(QStringLiteral("ab"));
    paste(QStringLiteral("0123456789"));
    EXPECT_FALSE(history.isSnapshotPending()) << "a paste records at once";
    EXPECT_EQ(history.undoCount(), 2);
    EXPECT_EQ(undo(), QStringLiteral("ab")) << "the typing before the paste is not merged into it";
    EXPECT_EQ(undo(), QString());
}

// Two units are already more than one keystroke: a short paste or an emoji (a surrogate pair).
TEST_F(EditHistoryTest, TwoUnitInsertionIsItsOwnStepAtOnce)
{
    for (const QString &piece : {QStringLiteral("xy"), QStringLiteral("\U0001F600")}) {
        // Assigned without telling the history; the reset that follows takes this text as the new
        // starting point with no steps behind it.
        field = {QStringLiteral("ab"), TextSelection::collapsed(2), {}};
        history.reset();
        paste(piece);
        EXPECT_FALSE(history.isSnapshotPending());
        EXPECT_EQ(history.undoCount(), 1);
        EXPECT_EQ(undo(), QStringLiteral("ab"));
    }
}

TEST_F(EditHistoryTest, EnterClosesTheTypingStep)
{
    type(QStringLiteral("ab\ncd"));
    EXPECT_EQ(undo(), QStringLiteral("ab\n"));
    EXPECT_EQ(undo(), QString());
}

// A change the listener never saw (set on the field with its signals blocked) is still a step of
// its own before undo or a command runs.
TEST_F(EditHistoryTest, UnsignalledChangeIsRecordedBeforeUndoOrACommand)
{
    type(QStringLiteral("ab "));
    field = {QStringLiteral("ab cd"), TextSelection::collapsed(5), {}};
    EXPECT_EQ(undo(), QStringLiteral("ab "));
    EXPECT_EQ(redo(), QStringLiteral("ab cd"));

    field = {QStringLiteral("ab cd ef"), TextSelection::collapsed(8), {}};
    // Two steps come out of this call: the unreported "ab cd ef" is recorded before the command
    // runs, then the command's own result.
    history.runCommand([this]() { set(QStringLiteral("ab cd ef!"), TextSelection::collapsed(9)); });
    EXPECT_EQ(undo(), QStringLiteral("ab cd ef"));
    EXPECT_EQ(undo(), QStringLiteral("ab cd"));
}

TEST_F(EditHistoryTest, SingleUnitDeletionsWaitButACutRecordsAtOnce)
{
    type(QStringLiteral("one two "));
    backspace();
    backspace();
    EXPECT_TRUE(history.isSnapshotPending());
    set(QStringLiteral("one "), TextSelection::collapsed(4)); // cut of "tw"
    EXPECT_FALSE(history.isSnapshotPending());
    // The two backspaces were still pending as "one tw"; the cut records them as a step of their
    // own before its own change.
    EXPECT_EQ(undo(), QStringLiteral("one tw"));
    EXPECT_EQ(undo(), QStringLiteral("one two "));
}

TEST_F(EditHistoryTest, FiftyFirstSnapshotDropsTheOldest)
{
    for (int i = 0; i < 51; ++i)
        type(QStringLiteral("w%1 ").arg(i % 10));
    // Each trailing blank closes a step, so 51 words leave 51 earlier texts, from the empty one to
    // the text ending in "w49"'s position; the limit of 50 pushes out the empty one.
    EXPECT_EQ(history.undoCount(), EditHistory::kMaxSnapshots);
    const QList<UndoSnapshot> snapshots = history.undoSnapshots();
    EXPECT_EQ(snapshots.first().text, QStringLiteral("w0 ")) << "the empty start is gone";
    // More calls than there are steps: the surplus ones must leave the field as it is.
    for (int i = 0; i < 60; ++i)
        undo();
    EXPECT_EQ(field.text, QStringLiteral("w0 "));
}

TEST_F(EditHistoryTest, NewEditClearsRedo)
{
    type(QStringLiteral("one two"));
    undo();
    ASSERT_TRUE(history.canRedo());
    type(QStringLiteral("x"));
    clock.advance(500);
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(undo(), QStringLiteral("one "));
}

TEST_F(EditHistoryTest, UndoRecordsPendingTypingFirstSoRedoKeepsIt)
{
    type(QStringLiteral("hello"));
    EXPECT_EQ(undo(), QString());
    EXPECT_EQ(redo(), QStringLiteral("hello"));
}

TEST_F(EditHistoryTest, EachCommandIsExactlyOneStep)
{
    type(QStringLiteral("ab"));
    // A one-unit snippet right after pending typing.
    history.runCommand([this]() { paste(QStringLiteral("*")); });
    EXPECT_FALSE(history.isSnapshotPending());
    // An equal-length replacement.
    history.runCommand([this]() { set(QStringLiteral("xb*"), TextSelection::collapsed(1)); });
    // An indent of three units.
    history.runCommand([this]() {
        const auto v = indentLines(field, true);
        set(v->text, v->selection);
    });
    type(QStringLiteral("c"));
    // The typed "c" is still pending, so undo records it and steps back over it alone. The next
    // four go back over the indent, the replacement, the snippet and the first typing.
    EXPECT_EQ(undo(), QStringLiteral("x   b*"));
    EXPECT_EQ(undo(), QStringLiteral("xb*"));
    EXPECT_EQ(undo(), QStringLiteral("ab*"));
    EXPECT_EQ(undo(), QStringLiteral("ab"));
    EXPECT_EQ(undo(), QString());
}

TEST_F(EditHistoryTest, ACommandThatChangesNothingAddsNoStep)
{
    // The blank leaves nothing pending. With typing still pending, the command would record it
    // first and the count would change for that reason.
    type(QStringLiteral("a "));
    const int before = history.undoCount();
    history.runCommand([]() {});
    EXPECT_EQ(history.undoCount(), before);
}

TEST_F(EditHistoryTest, RestoringRecordsNothingAndKeepsTheSnapshotSelection)
{
    type(QStringLiteral("abc "));
    // A selection change alone takes no snapshot and starts no timer.
    field.selection = {1, 3};
    history.onTextChanged(field.text, field.selection);
    EXPECT_FALSE(history.isSnapshotPending());
    history.runCommand([this]() { set(QStringLiteral("aXc "), {1, 2}); });
    ASSERT_EQ(history.undoCount(), 2);
    EXPECT_EQ(undo(), QStringLiteral("abc "));
    // The caret at 4 was stored when the blank closed the step; the later selection of 1 to 3 took
    // no snapshot, so it is not what comes back.
    EXPECT_EQ(field.selection, TextSelection::collapsed(4)) << "the selection when the snapshot was taken";
    EXPECT_EQ(history.undoCount(), 1) << "the restore went through the listener without recording";
    EXPECT_EQ(history.redoCount(), 1);
    EXPECT_EQ(redo(), QStringLiteral("aXc "));
    EXPECT_EQ(field.selection, (TextSelection{1, 2})) << "the selection before the undo";
}

TEST_F(EditHistoryTest, SnapshotWithoutSelectionComesBackAsCaretAtTheEnd)
{
    field = {QStringLiteral("abc"), TextSelection::none(), {}};
    history.reset();
    set(QStringLiteral("abc def"), TextSelection::collapsed(7));
    EXPECT_EQ(undo(), QStringLiteral("abc"));
    EXPECT_EQ(field.selection, TextSelection::collapsed(3));
}

TEST_F(EditHistoryTest, ClosedHistoryNeverFiresItsTimer)
{
    type(QStringLiteral("a"));
    history.close();
    clock.advance(10000);
    EXPECT_EQ(history.undoCount(), 0);
    // Zero pending tasks shows that closing cancelled the timer, not merely that its callback did
    // nothing.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(EditHistoryTest, AvailabilityIsSignalledOnChangeOnly)
{
    QSignalSpy spy(&history, &EditHistory::availabilityChanged);
    type(QStringLiteral("a b c "));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(spy.at(0).at(1).toBool(), false);
    // Earlier steps remain after this undo, so the undo flag stays true and the signal comes from
    // the redo flag alone.
    undo();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(1).toBool(), true);
    history.reset();
    ASSERT_EQ(spy.count(), 3);
    EXPECT_FALSE(spy.at(2).at(0).toBool());
    EXPECT_FALSE(spy.at(2).at(1).toBool());
}

// Snapshots of a large text are kept as the changed parts; undo and redo still give back the
// exact texts after random edits.
TEST_F(EditHistoryTest, LargeTextSnapshotsStoreOnlyTheirChanges)
{
    QString big;
    for (int i = 0; i < 4000; ++i)
        big += QStringLiteral("line %1 of a text of a quarter million characters, give or take\n").arg(i);
    set(big, TextSelection::collapsed(0));
    history.reset();

    // A fixed seed repeats the same edits on every run, so a failure can be reproduced.
    std::mt19937 rng(4711);
    QList<QString> states{field.text};
    for (int step = 0; step < 60; ++step) {
        const int at = int(rng() % (field.text.size() + 1));
        field.selection = TextSelection::collapsed(at);
        // At position 0 there is nothing before the caret to delete, so that case inserts instead.
        if (rng() % 3 == 0 && at > 0) {
            set(field.text.left(at - 1) + field.text.mid(at), TextSelection::collapsed(at - 1));
        } else {
            type(QStringLiteral("x"));
        }
        // Longer than the 500 ms pause, so every edit closes its own step; otherwise neighbouring
        // edits would merge and no longer line up with the recorded states.
        clock.advance(600);
        states.append(field.text);
    }
    EXPECT_EQ(history.undoCount(), EditHistory::kMaxSnapshots);
    EXPECT_LT(history.storedUnits(), 1000) << "no entry holds a whole copy of the text";

    const QList<UndoSnapshot> snapshots = history.undoSnapshots();
    // There are 61 states, the last being the current text, which is not among the snapshots. With
    // 50 snapshots, i = 0 maps to state 10 and i = 49 to state 59.
    for (int i = 0; i < snapshots.size(); ++i)
        ASSERT_EQ(snapshots.at(i).text, states.at(states.size() - 1 - snapshots.size() + i)) << i;
    for (int i = 1; i <= EditHistory::kMaxSnapshots; ++i)
        ASSERT_EQ(undo(), states.at(states.size() - 1 - i)) << i;
    // The undo loop ended at state 10, so the redos run from state 11 (i = 49) up to state 60 (i =
    // 0).
    for (int i = EditHistory::kMaxSnapshots - 1; i >= 0; --i)
        ASSERT_EQ(redo(), states.at(states.size() - 1 - i)) << i;
}

} // namespace
