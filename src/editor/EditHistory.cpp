/*
 * Keeps undo and redo as two lists of deltas around one full text, m_snapshotText. The newest
 * entry of either list applies to that text, and each older entry to the result of the one after
 * it, so the snapshot and the lists must change together. Changes arrive through onTextChanged,
 * which records at once or starts the timer; record adds an undo entry, and step moves one entry
 * between the lists. m_lastText is separate: it follows every reported change and serves to
 * measure the size of the next one.
 */
#include "editor/EditHistory.h"

#include "editor/TextDiff.h"

#include <utility>

namespace {

// Sets a flag for the lifetime of the scope and puts the old value back, also on an exception.
class FlagScope
{
public:
    FlagScope(bool &flag, bool value) : m_flag(flag), m_old(std::exchange(flag, value)) {}
    ~FlagScope() { m_flag = m_old; }
    // A copy would write the old value back a second time.
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
    bool m_old;
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t');
}

} // namespace

EditHistory::EditHistory(Scheduler &scheduler, StateSource current, QObject *parent)
    : QObject(parent), m_timer(scheduler), m_current(std::move(current))
{
    // The source is already called here, so it must be able to answer during construction.
    const EditorValue now = m_current();
    m_snapshotText = now.text;
    m_snapshotSelection = now.selection;
    m_lastText = now.text;
    m_lastSelection = now.selection;
}

EditHistory::~EditHistory() = default;

bool EditHistory::onTextChanged(const QString &text, const TextSelection &selection)
{
    const QString previous = std::exchange(m_lastText, text);
    const TextSelection previousSelection = std::exchange(m_lastSelection, selection);
    // While step applies a state, it sets the snapshot fields itself, so nothing is recorded here.
    // A text equal to the snapshot is not stale, even if a timer is still pending.
    if (m_applying || text == m_snapshotText)
        return false;
    // A pure selection change or a command's own change: stale, but nothing to record here.
    if (m_inCommand || text == previous)
        return true;

    // Each edit is measured against the text just before it, not against the last snapshot,
    // so that typing a word stays one step however long the word is.
    const qsizetype grown = text.size() - previous.size();
    // With "ab" typed since the last snapshot and "xyz" then pasted, "ab" and "abxyz" are recorded
    // one after the other, so the first undo takes back only the paste.
    if (grown > 1 || grown < -1) {
        // A paste, cut or replacement is a step of its own: close the typing before it first.
        if (previous != m_snapshotText)
            record(previous, previousSelection);
        record(text, selection);
        return true;
    }
    const int base = selection.base;
    // The typed unit is the one just before the caret; the bounds keep the lookup inside the text
    // when the selection is missing or out of range.
    const bool typedBlank = grown == 1 && base >= 1 && base <= text.size() && isBlank(text.at(base - 1));
    if (typedBlank) {
        record(text, selection);
    } else if (!m_closed) {
        m_timer.start(kSnapshotDelayMs, [this]() {
            if (!m_closed)
                recordSnapshot();
        });
    }
    return true;
}

void EditHistory::recordSnapshot()
{
    const EditorValue now = m_current();
    record(now.text, now.selection);
}

void EditHistory::recordSnapshot(const QString &text)
{
    record(text, m_current().selection);
}

void EditHistory::flushPendingSnapshot()
{
    if (m_timer.isPending())
        recordSnapshot();
}

void EditHistory::reset()
{
    m_timer.cancel();
    m_undo.clear();
    m_redo.clear();
    const EditorValue now = m_current();
    m_snapshotText = now.text;
    m_snapshotSelection = now.selection;
    m_lastText = now.text;
    m_lastSelection = now.selection;
    notify();
}

bool EditHistory::undo(const Apply &apply)
{
    return step(m_undo, m_redo, apply);
}

bool EditHistory::redo(const Apply &apply)
{
    return step(m_redo, m_undo, apply);
}

void EditHistory::runCommand(const std::function<void()> &change)
{
    // The typing before the command is closed first, or it would merge into the command's step.
    // During the change the listener records nothing, so several text changes still make one
    // entry. The final snapshot is taken after the flag is back; if the change throws, the flag is
    // restored and that snapshot is not taken.
    settle();
    {
        FlagScope scope(m_inCommand, true);
        change();
    }
    recordSnapshot();
}

QList<UndoSnapshot> EditHistory::undoSnapshots() const
{
    return expand(m_snapshotText, m_undo);
}

qsizetype EditHistory::storedUnits() const
{
    qsizetype units = 0;
    for (const Delta &d : m_undo)
        units += d.text.size();
    for (const Delta &d : m_redo)
        units += d.text.size();
    return units;
}

void EditHistory::close()
{
    m_closed = true;
    m_timer.cancel();
}

EditHistory::Delta EditHistory::makeDelta(const QString &base, const QString &target,
                                          const TextSelection &selection)
{
    // The delta leads from the newer base back to the older target. For base "abXc" and target
    // "abc" the shared parts are "ab" and "c", which gives pos 2, length 1 and an empty text:
    // undoing removes the "X".
    const ChangedRange range = changedRange(base, target);
    const qsizetype prefix = range.prefix;
    const qsizetype suffix = range.suffix;
    const qsizetype bl = base.size();
    const qsizetype tl = target.size();
    Delta d;
    d.pos = int(prefix);
    d.length = int(bl - prefix - suffix);
    d.text = target.mid(prefix, tl - prefix - suffix);
    d.selection = selection;
    return d;
}

QString EditHistory::applyDelta(const QString &base, const Delta &delta)
{
    const qsizetype pos = qBound(qsizetype(0), qsizetype(delta.pos), base.size());
    const qsizetype length = qBound(qsizetype(0), qsizetype(delta.length), base.size() - pos);
    QString result;
    result.reserve(base.size() - length + delta.text.size());
    result.append(base.constData(), pos);
    result.append(delta.text);
    result.append(base.constData() + pos + length, base.size() - pos - length);
    return result;
}

QList<UndoSnapshot> EditHistory::expand(const QString &top, const QList<Delta> &list)
{
    QList<UndoSnapshot> result(list.size());
    QString text = top;
    // Must run from newest to oldest, since an entry only has meaning against the full text of its
    // newer neighbour.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        text = applyDelta(text, list.at(i));
        result[i] = UndoSnapshot{text, list.at(i).selection};
    }
    return result;
}

void EditHistory::record(const QString &text, const TextSelection &selection)
{
    m_timer.cancel();
    // A unit typed and deleted again before the timer fires ends here, with the timer cancelled
    // and no empty step added.
    if (text == m_snapshotText)
        return;
    // Built before m_snapshotText is overwritten, because the entry has to lead from the new text
    // back to the old snapshot.
    m_undo.append(makeDelta(text, m_snapshotText, m_snapshotSelection));
    trimUndo();
    // The redo entries were made against the old snapshot and would produce a wrong text on the
    // new one.
    m_redo.clear();
    m_snapshotText = text;
    m_snapshotSelection = selection;
    notify();
}

void EditHistory::settle()
{
    flushPendingSnapshot();
    // A change that reached the field without passing the listener is closed as well.
    const EditorValue now = m_current();
    if (now.text != m_snapshotText)
        record(now.text, now.selection);
}

bool EditHistory::step(QList<Delta> &from, QList<Delta> &to, const Apply &apply)
{
    // Pending typing becomes an entry first, so an undo takes back just that typing. For a redo
    // the same recording clears the redo list, and the step then answers false.
    settle();
    if (from.isEmpty())
        return false;
    const TextSelection currentSelection = m_current().selection;
    const Delta delta = from.takeLast();
    const QString restored = applyDelta(m_snapshotText, delta);
    const TextSelection selection = delta.selection.clampedTo(restored.size());
    // The opposite entry leads from the restored text back to the present one, so it needs
    // m_snapshotText as it was before the step.
    to.append(makeDelta(restored, m_snapshotText, currentSelection));
    trimUndo();
    {
        FlagScope scope(m_applying, true);
        apply(EditorValue{restored, selection, TextRange::empty()});
    }
    m_snapshotText = restored;
    m_snapshotSelection = selection;
    // Set here too, because apply may set the text without passing the listener; the next edit
    // would otherwise be measured against an outdated text.
    m_lastText = restored;
    m_lastSelection = selection;
    notify();
    return true;
}

void EditHistory::trimUndo()
{
    // Entries go from the front, the oldest end. No newer entry depends on them, so the rest can
    // still be rebuilt.
    if (m_undo.size() > kMaxSnapshots)
        m_undo.remove(0, m_undo.size() - kMaxSnapshots);
}

void EditHistory::notify()
{
    // Signals only when one of the two answers has changed since the last signal, not for each
    // recorded entry.
    const bool undoable = canUndo();
    const bool redoable = canRedo();
    if (undoable == m_lastCanUndo && redoable == m_lastCanRedo)
        return;
    m_lastCanUndo = undoable;
    m_lastCanRedo = redoable;
    Q_EMIT availabilityChanged(undoable, redoable);
}
