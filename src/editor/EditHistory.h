#pragma once

#include "editor/EditorValue.h"
#include "editor/ScheduledTimer.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class Scheduler;

// A state of the text that undo or redo can bring back.
struct UndoSnapshot
{
    QString text;
    TextSelection selection;
};

// Undo and redo over snapshots of the whole text, taken at word boundaries, after changes of more
// than one unit and 500 ms after the last small change. A snapshot holds the state before the
// changes that it closes. Entries are kept as the changed middle part against their newer
// neighbour, so many snapshots of a large text cost little more than one copy.
class EditHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxSnapshots = 50;
    static constexpr int kSnapshotDelayMs = 500;

    // Gives the field's current text and selection.
    using StateSource = std::function<EditorValue()>;
    // Sets text and selection on the field (while the history marks itself as applying).
    using Apply = std::function<void(const EditorValue &)>;

    EditHistory(Scheduler &scheduler, StateSource current, QObject *parent = nullptr);
    ~EditHistory() override;

    // The field's change listener (also for pure selection changes). Answers whether the text
    // now differs from the last snapshot, that is whether the preview is stale.
    bool onTextChanged(const QString &text, const TextSelection &selection);

    // Closes the pending changes into a snapshot of the given (default: current) text.
    void recordSnapshot();
    void recordSnapshot(const QString &text);
    // Records now when the snapshot timer is pending.
    void flushPendingSnapshot();
    // Empties both lists; the current state becomes the snapshot base.
    void reset();

    // Brings back the newest snapshot through apply; false when there was none.
    bool undo(const Apply &apply);
    bool redo(const Apply &apply);

    // Runs a command's change (which sets the text through the field) as exactly one undo step:
    // pending typing is closed first, the command's result is closed right after.
    void runCommand(const std::function<void()> &change);

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }
    bool isSnapshotPending() const { return m_timer.isPending(); }
    const QString &snapshotText() const { return m_snapshotText; }

    // The undo list spelled out in full, oldest first (for inspection; costs a copy per entry).
    QList<UndoSnapshot> undoSnapshots() const;
    // UTF-16 units held by the undo and redo entries (the snapshot base not counted).
    qsizetype storedUnits() const;

    // Stops the timer for good; later changes still record at once but never by timer.
    void close();

Q_SIGNALS:
    void availabilityChanged(bool canUndo, bool canRedo);

private:
    // Turns its base (the newer neighbour) into the stored state by replacing
    // [pos, pos + length) with text.
    struct Delta
    {
        int pos = 0;
        int length = 0;
        QString text;
        TextSelection selection;
    };

    static Delta makeDelta(const QString &base, const QString &target, const TextSelection &selection);
    static QString applyDelta(const QString &base, const Delta &delta);
    static QList<UndoSnapshot> expand(const QString &top, const QList<Delta> &list);

    void record(const QString &text, const TextSelection &selection);
    void settle();
    bool step(QList<Delta> &from, QList<Delta> &to, const Apply &apply);
    void trimUndo();
    void notify();

    ScheduledTimer m_timer;
    StateSource m_current;
    QList<Delta> m_undo;
    QList<Delta> m_redo;
    QString m_snapshotText;
    TextSelection m_snapshotSelection = TextSelection::collapsed(0);
    QString m_lastText;
    TextSelection m_lastSelection = TextSelection::collapsed(0);
    bool m_applying = false;
    bool m_inCommand = false;
    bool m_closed = false;
    bool m_lastCanUndo = false;
    bool m_lastCanRedo = false;
};
