/*
 * Holds the open note's text and selection in m_value and ties the text field, the undo history,
 * the refresh pacer and the note writer to it. An edit enters through onTextChanged, which stores
 * it, tells the history and lets the pacer plan the refresh; changes made by the program go
 * through setValue or applyCommand, which also announce the new value with valueReplaced. Undo and
 * redo write m_value directly and do the follow-up work themselves. Opening and saving are
 * asynchronous, so their continuations check whether the page was closed, replaced or destroyed
 * meanwhile.
 */
#include "editor/EditorController.h"

#include "core/Async.h"
#include "core/LayoutSettingsService.h"
#include "core/TextUtils.h"
#include "core/Routes.h"
#include "editor/EditHistory.h"
#include "editor/EditorHost.h"
#include "editor/NoteTitle.h"
#include "editor/NoteWriter.h"
#include "editor/QtScheduler.h"
#include "editor/RefreshPacer.h"
#include "editor/TextOperations.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QPointer>

#include <cstdlib>

// No scheduler is passed here, so the controller owns the one it creates. The host is optional and
// may be null.
EditorController::EditorController(ServiceRegistry &registry, QObject *parent)
    : EditorController(registry.find<DatabaseService>(), registry.find<LayoutSettingsService>(),
                       registry.tryFind<EditorHost>(), nullptr, std::make_unique<QtScheduler>(), parent)
{
}

EditorController::EditorController(DatabaseService &database, LayoutSettingsService &layout, EditorHost *host,
                                   Scheduler &scheduler, QObject *parent)
    : EditorController(database, layout, host, &scheduler, nullptr, parent)
{
}

EditorController::EditorController(DatabaseService &database, LayoutSettingsService &layout, EditorHost *host,
                                   Scheduler *scheduler, std::unique_ptr<QtScheduler> ownScheduler, QObject *parent)
    : QObject(parent),
      m_panes(layout),
      previewMode(m_panes.previewMode),
      wideLayout(m_panes.wideLayout),
      m_database(database),
      m_layout(layout),
      m_host(host),
      m_ownScheduler(std::move(ownScheduler)),
      m_scheduler(scheduler ? *scheduler : *m_ownScheduler),
      m_writer(std::make_shared<NoteWriter>(database, host))
{
    // The writer is shared and can outlive the controller, while this listener holds a bare this;
    // shutDown therefore detaches it.
    m_writer->setStoredListener([this]() { onStoredNoteChanged(); });
    m_noteCommands = new EditorNoteCommands(*this, database, host, m_writer);
    // The history reads the state through this source instead of keeping its own link to the
    // field, so m_value must be up to date before a call that takes a snapshot.
    m_history = std::make_unique<EditHistory>(m_scheduler, [this]() { return m_value; });
    connect(m_history.get(), &EditHistory::availabilityChanged, this, [this](bool undoable, bool redoable) {
        canUndo.set(undoable);
        canRedo.set(redoable);
    });
    RefreshPacer::Hooks hooks;
    hooks.previewVisible = [this]() { return isPreviewVisible(); };
    hooks.splitView = [this]() { return isSplitView(); };
    // Rendering is requested by raising a counter, so two refreshes in a row are still two changes
    // for whoever observes it.
    hooks.render = [this]() { previewRevision.set(previewRevision.get() + 1); };
    hooks.followPreview = [this]() {
        if (!m_closed && !m_programmaticCaretMove)
            Q_EMIT previewFollowRequested();
    };
    m_pacer = std::make_unique<RefreshPacer>(m_scheduler, std::move(hooks));
}

EditorController::~EditorController()
{
    shutDown();
}

void EditorController::setToastSink(ToastSink sink)
{
    // Both keep a sink: the controller for its own messages, the writer for those about saving.
    m_toastSink = sink;
    m_writer->setToastSink(std::move(sink));
}

void EditorController::setLeavePageHandler(std::function<void()> leave)
{
    m_leavePage = std::move(leave);
}

void EditorController::setPrompts(EditorPrompts prompts)
{
    m_noteCommands->setPrompts(std::move(prompts));
}

void EditorController::setOutlineParser(std::function<QList<OutlineHeading>(const QString &)> parser)
{
    m_outlineParser = std::move(parser);
}

void EditorController::setFirstVisibleLineProvider(std::function<int()> provider)
{
    m_firstVisibleLine = std::move(provider);
}

void EditorController::onStart()
{
    startUp();
}

void EditorController::onClose()
{
    shutDown();
}

void EditorController::startUp()
{
    // Runs once; a second call would connect every watch twice, and a closed controller does not
    // start again.
    if (m_started || m_closed)
        return;
    m_started = true;
    m_watches.append(connect(&m_layout.editShowOutline, &ObservableSignal::changed, this, [this]() {
        if (m_layout.editShowOutline.get() && wideLayout.get() && !m_closed)
            refreshOutline();
    }));
    m_watches.append(connect(&previewMode, &ObservableSignal::changed, this, [this]() { refreshIfStale(); }));
    m_watches.append(
        connect(&m_layout.editShowPreview, &ObservableSignal::changed, this, [this]() { refreshIfStale(); }));
}

void EditorController::shutDown()
{
    if (m_closed)
        return;
    // Set before the rest so that whatever the following steps trigger already sees a closed
    // controller. Both onClose and the destructor come here, and the second call returns above.
    m_closed = true;
    m_history->close();
    m_pacer->close();
    for (const QMetaObject::Connection &watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    // Writes still queued finish on their own; nothing of them reaches this controller.
    m_writer->detach();
}

void EditorController::toast(const QString &title, const QString &message) const
{
    // Without a sink, or after closing, the message goes to the log instead of being lost.
    if (m_toastSink && !m_closed)
        m_toastSink(title, message);
    else
        qInfo().noquote() << title + QStringLiteral(": ") + message;
}

void EditorController::leave()
{
    if (m_leavePage && !m_closed)
        m_leavePage();
}

// Opening ---------------------------------------------------------------------------------------

QFuture<bool> EditorController::loadFromRoute(const QVariantMap &arguments)
{
    return loadFromRoute(EditRouteArgs::fromMap(arguments));
}

// The arguments are taken by value because the coroutine still needs them after it has suspended,
// when the caller's objects may be gone.
QFuture<bool> EditorController::loadFromRoute(EditRouteArgs arguments)
{
    if (!arguments.hasNote()) {
        leave();
        co_return false;
    }
    // openNote answers false for every failure.
    const bool opened = co_await inContext(this, openNote(arguments.id, arguments.fromHomeSearch,
                                                          arguments.initialDiary, arguments.isNew,
                                                          arguments.lineIndex, arguments.query));
    if (!opened)
        leave();
    // The page can be closed between the opening and this continuation, so a successful read alone
    // is not enough.
    co_return opened && !m_closed;
}

QFuture<bool> EditorController::openNote(std::optional<QString> id, bool fromHomeSearch,
                                         std::optional<Note> initialNote, bool isNew,
                                         std::optional<int> lineIndex, std::optional<QString> query)
{
    if (m_closed)
        co_return false;
    // Each call takes a new number. If note A starts as 1 and note B as 2, A's read finds 2 on its
    // return and answers false, however late it comes.
    const quint64 serial = ++m_openSerial;
    // Without an id there is nothing to read: the given note is shown as it is, and this path
    // never suspends.
    if (!id) {
        if (!initialNote)
            co_return false;
        applyOpenedNote(*initialNote, fromHomeSearch, isNew, lineIndex, query);
        co_return true;
    }
    const Attempt<std::optional<Note>> read = co_await attemptInContext(this, m_database.getNote(*id));
    if (const std::exception_ptr error = read.error) {
        qWarning().noquote() << QStringLiteral("Note open failed: ") + errorDetail(error);
        toast(errorTitle(error), errorMessage(error));
        co_return false;
    }
    // A later open, or the page's close, wins over this one.
    if (m_closed || serial != m_openSerial)
        co_return false;
    const std::optional<Note> &loaded = *read.value;
    if (!loaded) {
        qInfo().noquote() << QStringLiteral("Note not found: ") + *id;
        toast(QStringLiteral("无法打开"), QStringLiteral("笔记不存在或已被删除"));
        co_return false;
    }
    applyOpenedNote(*loaded, fromHomeSearch, isNew, lineIndex, query);
    co_return true;
}

void EditorController::applyOpenedNote(const Note &note, bool fromHomeSearch, bool isNew,
                                       const std::optional<int> &lineIndex, const std::optional<QString> &query)
{
    m_writer->setNote(note);
    title.set(note.title);
    m_value = EditorValue{normalizeLineEndings(note.content), TextSelection::collapsed(0), TextRange::empty()};
    Q_EMIT valueReplaced(m_value);
    tags.set(note.tagNames);

    // A line from an older state of the note is held within its lines.
    if (lineIndex)
        m_pendingLineIndex = qBound(0, *lineIndex, lineCount() - 1);
    else
        m_pendingLineIndex.reset();
    m_query = query;
    // The search from the home page carries over only with a query that is more than blanks;
    // otherwise the search state is cleared.
    const bool fromHome = fromHomeSearch && query && !query->trimmed().isEmpty();
    m_searchSource = fromHome ? DiarySearchSource::fromHome : DiarySearchSource::none;
    searchOn.set(fromHome);
    m_editorHit = -1;
    previewHit.set(-1);
    m_previewHitCount = 0;
    searchRevision.set(searchRevision.get() + 1);

    // A new note opens in the editor, an existing one in the preview (narrow layout).
    previewMode.set(!isNew);

    // Has to follow the change of m_value: the history takes the current text as its new base, and
    // with the old entries left in place an undo could bring back the previous note.
    resetUndoHistory();
    refreshOutline();
    m_pacer->setCaretLine(caretLine());
    // Marked stale by hand because the text was not set through onTextChanged, where the history's
    // answer normally does this.
    m_pacer->markStale();
    scheduleRefresh(true);
    Q_EMIT noteOpened();
}

bool EditorController::hasNote() const
{
    return m_writer->note().has_value();
}

std::optional<Note> EditorController::note() const
{
    return m_writer->note();
}

// Saving ----------------------------------------------------------------------------------------

bool EditorController::isDirty() const
{
    // Without an open note nothing counts as unsaved.
    const std::optional<Note> &held = m_writer->note();
    return held && NoteWriter::differs(*held, m_value.text, tags.get());
}

QFuture<bool> EditorController::saveNote()
{
    // Closing only skips the snapshot and the refresh; the text held in m_value can still be saved
    // afterwards.
    if (!m_closed) {
        flushPendingSnapshot();
        refreshIfStale();
    }
    // The text and tags of this moment are what the queued write stores.
    return m_writer->save(m_value.text, tags.get());
}

QFuture<bool> EditorController::saveIfDirty()
{
    if (!isDirty())
        return readyFuture(true);
    return saveNote();
}

QFuture<bool> EditorController::ensureNoteSaved()
{
    // A note that already has an id answers at once, without writing its unsaved changes.
    const std::optional<Note> &held = m_writer->note();
    if (held && !held->id.isEmpty())
        return readyFuture(true);
    return hasIdAfterSave(m_writer, saveNote());
}

// Takes the writer as a shared pointer and waits in the writer's context, so it can finish after
// the controller is gone. A failed save is not reported here: the answer is true whenever the note
// has an id by then.
QFuture<bool> EditorController::hasIdAfterSave(std::shared_ptr<NoteWriter> writer, QFuture<bool> saving)
{
    try {
        co_await inContext(NoteWriter::context(), saving);
    } catch (...) {
        // Whether the note has an id tells.
    }
    co_return writer->note().has_value() && !writer->note()->id.isEmpty();
}

QFuture<bool> EditorController::leavePage()
{
    // A second call while the first save runs, such as a repeated back press, answers false and
    // starts no other save. The flag is cleared only when that save fails.
    if (m_leaving)
        return readyFuture(false);
    m_leaving = true;
    return leaveAfterSave(this, saveNote());
}

// The guarded pointer turns null when the controller is destroyed during the wait, so it is tested
// again before each use after the co_await.
QFuture<bool> EditorController::leaveAfterSave(QPointer<EditorController> self, QFuture<bool> saving)
{
    // The write runs in the application's context; the controller may go meanwhile.
    const Attempt<bool> saved = co_await attemptInContext(NoteWriter::context(), saving);
    // A save that threw has no value and is treated like one that answered false.
    if (!saved.value.value_or(false)) {
        // The page stays with its text; a later back press tries again.
        if (self)
            self->m_leaving = false;
        co_return false;
    }
    if (self && self->m_host)
        self->m_host->reopenSearchIfRequested();
    co_return true;
}

QFuture<bool> EditorController::onAppInactive()
{
    // Saves whenever a note is open, changed or not, while onWindowClose leaves an unchanged note
    // alone.
    if (!hasNote())
        return readyFuture(true);
    return saveNote();
}

QFuture<bool> EditorController::onWindowClose()
{
    return saveIfDirty();
}

QFuture<UnsavedCloseChoice> EditorController::askUnsavedClose()
{
    const EditorPrompts &prompts = m_noteCommands->prompts();
    // Keeping the window open is the answer whenever no choice was made: the page is closed, no
    // prompt is set, or the prompt throws. Unsaved text is thus given up only by an explicit
    // choice.
    if (m_closed || !prompts.askUnsavedClose)
        co_return UnsavedCloseChoice::keepOpen;
    UnsavedCloseChoice choice = UnsavedCloseChoice::keepOpen;
    try {
        choice = co_await inContext(this, prompts.askUnsavedClose(lastSaveFailure()));
    } catch (...) {
        choice = UnsavedCloseChoice::keepOpen;
    }
    co_return choice;
}

QString EditorController::lastSaveFailure() const
{
    return m_writer->lastFailure();
}

QFuture<void> EditorController::whenWritesDone()
{
    return m_writer->drained();
}

void EditorController::onStoredNoteChanged()
{
    if (m_closed || !m_writer->note())
        return;
    // Only the title is taken over. The text and tags on screen may have moved on since the stored
    // write was queued.
    title.set(m_writer->note()->title);
    Q_EMIT noteStored();
}

QString EditorController::titleFromContent(const QString &text)
{
    return noteTitleFromContent(text, kMaxTitleCodePoints);
}

// Panes -----------------------------------------------------------------------------------------

void EditorController::showEditorPane()
{
    // A failure to switch panes becomes a message, so that callers such as applying an undo step
    // still finish their work.
    try {
        m_panes.showEditorPane();
    } catch (...) {
        toast(errorTitle(std::current_exception()), errorMessage(std::current_exception()));
    }
}

void EditorController::toggleViewPane(EditorViewPane pane)
{
    m_panes.toggle(pane);
    // With both panes visible the preview has to catch up at once.
    if (isSplitView())
        scheduleRefresh(true);
}

void EditorController::setWideLayout(bool wide)
{
    if (!m_panes.setWideLayout(wide))
        return;
    // An outline that is not shown is not rebuilt here; the watch on the outline setting does that
    // when it is turned on.
    if (m_layout.editShowOutline.get())
        refreshOutline();
    scheduleRefresh(true);
}

// Switches between editing and preview, and saves when leaving the editor. In a wide split view
// both panes stay and the call only saves; in a wide layout with one pane, the other one takes its
// place; in a narrow layout only previewMode changes. The save is started before the switch and
// its future is handed back, so the pane changes without waiting for the write.
QFuture<bool> EditorController::togglePreviewMode()
{
    if (m_closed)
        return readyFuture(true);
    flushPendingSnapshot();
    refreshOutline();
    refreshIfStale();
    // Errors end inside this helper, so previewMode is still set and the save's future still
    // returned.
    const auto showOnly = [this](bool preview) {
        try {
            m_panes.showOnly(preview);
        } catch (...) {
            toast(errorTitle(std::current_exception()), errorMessage(std::current_exception()));
        }
    };
    if (wideLayout.get()) {
        if (isSplitView())
            return saveNote();
        if (m_layout.editShowEdit.get()) {
            QFuture<bool> saved = saveNote();
            showOnly(true);
            previewMode.set(true);
            return saved;
        }
        showOnly(false);
        previewMode.set(false);
        return readyFuture(true);
    }
    if (!previewMode.get()) {
        QFuture<bool> saved = saveNote();
        previewMode.set(true);
        return saved;
    }
    previewMode.set(false);
    return readyFuture(true);
}

// Text ------------------------------------------------------------------------------------------

void EditorController::onTextChanged(const EditorValue &value)
{
    // An equal value ends here. When a listener of valueReplaced reports the new value back at
    // once, the call that setValue makes afterwards therefore does nothing.
    if (m_closed || value == m_value)
        return;
    // Measured before m_value is overwritten, with the same limit of one unit by which the history
    // tells typing from a paste.
    const bool bigChange = std::abs(value.text.size() - m_value.text.size()) > 1;
    m_value = value;
    if (m_history->onTextChanged(value.text, value.selection))
        m_pacer->markStale();
    onCaretMoved(bigChange);
}

void EditorController::onTextChanged(const EditorValue &value, const ChangedRange &known)
{
    // Needs the old text still in m_value, so it runs before the value is handed on.
    if (!m_closed)
        m_lines.noteChange(m_value.text, value.text, known);
    onTextChanged(value);
}

void EditorController::setValue(const EditorValue &value)
{
    if (value == m_value)
        return;
    Q_EMIT valueReplaced(value);
    onTextChanged(value);
    // After closing, onTextChanged ignores the value, so it is stored directly and a later save
    // writes it.
    if (m_closed)
        m_value = value;
}

void EditorController::applyCommand(const EditorValue &value)
{
    if (m_closed)
        return;
    // Inside runCommand the value reaches the history through setValue and onTextChanged, but is
    // recorded once, after the change. An indent over ten lines is thus undone in one step.
    m_history->runCommand([&]() { setValue(value); });
    refreshOutline();
    Q_EMIT focusRequested();
}

void EditorController::insertAtCaret(const QString &s)
{
    // The leading :: picks the free function, which the member of the same name would otherwise
    // hide.
    applyCommand(::insertAtCaret(m_value, s));
}

void EditorController::indentLines(bool indent)
{
    // No result means nothing to change, and so no command and no extra undo step.
    if (const std::optional<EditorValue> changed = ::indentLines(m_value, indent))
        applyCommand(*changed);
}

bool EditorController::handleEditorKey(const EditorKeyEvent &event)
{
    const EditorKeyResult result = ::handleEditorKey(m_value, event);
    switch (result.action) {
    case EditorKeyResult::Action::Paste:
        Q_EMIT pasteRequested();
        return true;
    case EditorKeyResult::Action::Indent:
        if (result.edit)
            applyCommand(*result.edit);
        // Answers true even without an edit, so an indent key that changes nothing still counts as
        // handled.
        return true;
    case EditorKeyResult::Action::Ignored:
        break;
    }
    return false;
}

void EditorController::recordSnapshot()
{
    m_history->recordSnapshot();
}

void EditorController::flushPendingSnapshot()
{
    m_history->flushPendingSnapshot();
}

void EditorController::resetUndoHistory()
{
    m_history->reset();
    // Copied directly because the history signals only a change from its last signal, and may stay
    // silent on a reset.
    canUndo.set(m_history->canUndo());
    canRedo.set(m_history->canRedo());
}

// Goes around onTextChanged on purpose of the history's own rules: step is still running and sets
// the snapshot and last text itself. What onTextChanged would have done for the pacer follows in
// afterHistoryStep.
void EditorController::applyHistoryValue(const EditorValue &value)
{
    m_value = value;
    Q_EMIT valueReplaced(value);
}

// Runs only after the history has finished its step, so the outline, the caret line and the
// preview are all taken from the restored text.
void EditorController::afterHistoryStep()
{
    refreshOutline();
    m_pacer->markStale();
    m_pacer->setCaretLine(caretLine());
    scheduleRefresh(true);
    showEditorPane();
    Q_EMIT focusRequested();
}

bool EditorController::undo()
{
    if (m_closed)
        return false;
    const bool stepped = m_history->undo([this](const EditorValue &value) { applyHistoryValue(value); });
    if (stepped)
        afterHistoryStep();
    return stepped;
}

bool EditorController::redo()
{
    if (m_closed)
        return false;
    const bool stepped = m_history->redo([this](const EditorValue &value) { applyHistoryValue(value); });
    if (stepped)
        afterHistoryStep();
    return stepped;
}

QList<int> EditorController::lineStarts()
{
    return m_lines.starts(m_value.text);
}

int EditorController::lineCount()
{
    return m_lines.lineCount(m_value.text);
}

int EditorController::lineOfOffset(int offset)
{
    return m_lines.lineOfOffset(m_value.text, offset);
}

int EditorController::lineStartOffset(int line)
{
    return m_lines.lineStartOffset(m_value.text, line);
}

int EditorController::lineEndOffset(int line)
{
    return m_lines.lineEndOffset(m_value.text, line);
}

int EditorController::caretLine()
{
    const TextSelection selection = m_value.selection;
    if (selection.isValid())
        return lineOfOffset(selection.base);
    const int first = m_firstVisibleLine ? m_firstVisibleLine() : 0;
    return qBound(0, first, lineCount() - 1);
}

void EditorController::onCaretMoved(bool bigChange)
{
    const TextSelection selection = m_value.selection;
    // Stays empty without a valid selection, so the pacer is told that there is no caret line
    // instead of being given a guessed one.
    std::optional<int> line;
    if (selection.isValid())
        line = lineOfOffset(selection.base);
    m_pacer->onCaretMoved(bigChange, line, selection.isValid() && selection.isCollapsed(), m_programmaticCaretMove);
}

void EditorController::scheduleRefresh(bool immediate, bool syncPreview)
{
    m_pacer->scheduleRefresh(immediate, syncPreview);
}

void EditorController::refreshIfStale()
{
    if (!m_closed)
        m_pacer->refreshIfStale();
}

void EditorController::refreshOutline()
{
    QHash<QString, bool> expanded;
    for (const OutlineHeading &heading : outline.get())
        expanded.insert(QString::number(heading.line) + QLatin1Char(':') + heading.title, heading.expanded);
    QList<OutlineHeading> headings = m_outlineParser ? m_outlineParser(m_value.text) : QList<OutlineHeading>();
    for (OutlineHeading &heading : headings)
        heading.expanded = expanded.value(QString::number(heading.line) + QLatin1Char(':') + heading.title, true);
    outline.set(std::move(headings));
    // Remembered so that onLineCountChanged rebuilds the outline only when the number of lines
    // differs from the one it was built with.
    m_outlineLineCount = lineCount();
}

void EditorController::onLineCountChanged()
{
    if (lineCount() != m_outlineLineCount)
        refreshOutline();
}

void EditorController::onEditorFocusLost()
{
    if (!m_closed)
        refreshIfStale();
}

bool EditorController::isPreviewStale() const
{
    return m_pacer->isStale();
}

int EditorController::heldCaretLine() const
{
    // The line the pacer last held, whereas caretLine works it out anew from the current
    // selection.
    return m_pacer->caretLine();
}
