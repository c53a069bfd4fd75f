#pragma once

#include "core/Observable.h"
#include "core/ServiceRegistry.h"
#include "editor/EditorKeys.h"
#include "editor/EditorNoteCommands.h"
#include "editor/EditorPanes.h"
#include "editor/EditorPrompts.h"
#include "editor/EditorValue.h"
#include "editor/LineIndex.h"
#include "editor/preview/OutlineHeadings.h"
#include "store/Records.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DatabaseService;
class EditHistory;
class EditorHost;
class LayoutSettingsService;
class NoteWriter;
class QtScheduler;
class RefreshPacer;
class Scheduler;
struct EditRouteArgs;

// Where the editor's active search came from.
enum class DiarySearchSource { none, inEditor, fromHome };

// The state of one open note in the editor page: the note record, the text with its selection,
// the observable values the page, outline, preview and tools read, the undo history and the
// preview pacing. A registry controller: the page registers it when it opens and removes it when
// it closes (which runs shutDown).
//
// Everything runs on the UI thread. Note writes (save, move, tags) go one after another through
// one queue that outlives the controller: a write still under way when the page closes finishes,
// and nothing of it touches the closed controller; so do the futures of saveNote, saveIfDirty,
// ensureNoteSaved, leavePage and a confirmed move. The others run in the controller's context:
// when it goes first they end cancelled. No future returned here carries an exception; failures
// are shown through the toast sink.
class EditorController : public QObject, public Controller
{
    Q_OBJECT

    // Declared first: previewMode and wideLayout below refer into it.
    EditorPanes m_panes;

public:
    using ToastSink = std::function<void(const QString &title, const QString &message)>;

    // The page width from which the layout is wide.
    static constexpr double kWideLayoutWidth = 900;
    // The titles cut to this many code points.
    static constexpr int kMaxTitleCodePoints = 255;

    // Looks up DatabaseService, LayoutSettingsService and EditorHost (optional) in the registry;
    // timers run on the UI event loop.
    explicit EditorController(ServiceRegistry &registry, QObject *parent = nullptr);
    // host may be null (no home lists to reload); the scheduler must outlive the controller.
    EditorController(DatabaseService &database, LayoutSettingsService &layout, EditorHost *host,
                     Scheduler &scheduler, QObject *parent = nullptr);
    ~EditorController() override;

    // Set by the page.
    void setToastSink(ToastSink sink);
    // Leaves the page (pops the route); called when there is no note to show.
    void setLeavePageHandler(std::function<void()> leave);
    void setPrompts(EditorPrompts prompts);
    // Parses the headings of a text for the outline; parseOutlineHeadings unless replaced.
    void setOutlineParser(std::function<QList<OutlineHeading>(const QString &)> parser);
    // The first line shown in the editor or preview (caret line without a selection); 0 without.
    void setFirstVisibleLineProvider(std::function<int()> provider);

    // Registry hooks: startUp and shutDown.
    void onStart() override;
    void onClose() override;
    void startUp();
    void shutDown();
    bool isClosed() const { return m_closed; }

    // Opening -------------------------------------------------------------------------------

    // The page's start step: reads id, initialDiary, isNew, lineIndex, query and fromHomeSearch.
    // Without id and initialDiary, or when no note could be loaded, the page is left (a failed
    // load shows a toast first). True when a note is now held.
    QFuture<bool> loadFromRoute(const QVariantMap &arguments);
    QFuture<bool> loadFromRoute(EditRouteArgs arguments);
    // Loads the note by id, else takes the initial note; true when a note is now held.
    QFuture<bool> openNote(std::optional<QString> id, bool fromHomeSearch, std::optional<Note> initialNote,
                           bool isNew, std::optional<int> lineIndex, std::optional<QString> query);

    bool hasNote() const;
    // The held record as last loaded or stored.
    std::optional<Note> note() const;

    // Saving --------------------------------------------------------------------------------

    // True while the text or the tags differ from the held note, and for a note never stored.
    bool isDirty() const;
    // Stores the note when it is dirty. True when the note is stored (also when nothing had to
    // be written); false after a failed write ("存储错误" toast; text, tags and history stay).
    QFuture<bool> saveNote();
    // saveNote when dirty (whichever panes are shown); true otherwise.
    QFuture<bool> saveIfDirty();
    // Stores a note that has no id yet; true when the note has an id afterwards.
    QFuture<bool> ensureNoteSaved();

    // The back button and the system back: saves, then reopens the home search when the note
    // came from it, and answers whether the page may be left. A second request while the first
    // is under way answers false at once (and changes nothing).
    QFuture<bool> leavePage();
    bool isLeaving() const { return m_leaving; }
    // The application became inactive or was paused.
    QFuture<bool> onAppInactive();
    // The desktop window closes: saveIfDirty. False when the save failed (the text stays).
    QFuture<bool> onWindowClose();
    // After onWindowClose failed: asks the person whether to try again, close without the
    // changes or keep the window open (also the answer without a prompt).
    QFuture<UnsavedCloseChoice> askUnsavedClose();
    // The message of the last failed save; empty once a later one succeeded.
    QString lastSaveFailure() const;
    // Finishes once every note write queued so far is done.
    QFuture<void> whenWritesDone();

    // Tags, notebook, info (EditorNoteCommands) ------------------------------------------------

    EditorNoteCommands &noteCommands() { return *m_noteCommands; }
    QFuture<bool> setTags(const QStringList &names) { return m_noteCommands->setTags(names); }
    QFuture<std::optional<QStringList>> chooseNoteTags(const QStringList &currentNames)
    {
        return m_noteCommands->chooseNoteTags(currentNames);
    }
    QFuture<bool> editTags() { return m_noteCommands->editTags(); }
    QFuture<bool> moveNoteToNotebook(const QString &notebookId)
    {
        return m_noteCommands->moveNoteToNotebook(notebookId);
    }
    std::optional<NoteInfo> noteInfo() const { return m_noteCommands->noteInfo(); }

    // The first line with text, without one to six leading "#" and the blanks after them, cut to
    // 255 code points; "" when there is none.
    static QString titleFromContent(const QString &text);

    // Panes ---------------------------------------------------------------------------------

    // The pane state the page shows too.
    const EditorPanes &panes() const { return m_panes; }
    bool isEditorVisible() const { return m_panes.isEditorVisible(); }
    bool isPreviewVisible() const { return m_panes.isPreviewVisible(); }
    bool isSplitView() const { return m_panes.isSplitView(); }
    void showEditorPane();
    // The view menu's toggle, then in split view the preview refresh.
    void toggleViewPane(EditorViewPane pane);
    void setWideLayout(bool wide);
    // The "编辑" / "预览" / "保存" action: saves when leaving the editor (and in split view) and
    // switches the panes.
    QFuture<bool> togglePreviewMode();

    // Text ----------------------------------------------------------------------------------

    const EditorValue &value() const { return m_value; }
    const QString &text() const { return m_value.text; }
    TextSelection selection() const { return m_value.selection; }
    // The editor field's change listener (also for pure selection changes).
    void onTextChanged(const EditorValue &value);
    // The same, told by the field what the new text shares at least with the one before (the
    // line index then follows the edit without comparing the texts).
    void onTextChanged(const EditorValue &value, const ChangedRange &known);
    // Sets the text from the controller's side (valueReplaced tells the field); runs the change
    // listener like an edit in the field.
    void setValue(const EditorValue &value);
    // A command's result as exactly one undo step, then the outline refresh.
    void applyCommand(const EditorValue &value);
    void insertAtCaret(const QString &s);
    void indentLines(bool indent);
    // Tab, Shift+Tab and Ctrl/Meta+V (pasteRequested); true when handled.
    bool handleEditorKey(const EditorKeyEvent &event);

    void recordSnapshot();
    void flushPendingSnapshot();
    void resetUndoHistory();
    bool undo();
    bool redo();

    QList<int> lineStarts();
    int lineCount();
    int lineOfOffset(int offset);
    int lineStartOffset(int line);
    int lineEndOffset(int line);
    int caretLine();

    // Preview pacing and outline.
    void scheduleRefresh(bool immediate, bool syncPreview = true);
    void refreshIfStale();
    void refreshOutline();
    // The editor field's line-count hook.
    void onLineCountChanged();
    // The editor field lost the focus.
    void onEditorFocusLost();
    bool isPreviewStale() const;
    int heldCaretLine() const;

    // Route state for the jump after the first frame; the line is held within the note's lines.
    std::optional<int> pendingLineIndex() const { return m_pendingLineIndex; }
    void clearPendingLineIndex() { m_pendingLineIndex.reset(); }
    std::optional<QString> query() const { return m_query; }
    DiarySearchSource searchSource() const { return m_searchSource; }
    int editorHit() const { return m_editorHit; }
    int previewHitCount() const { return m_previewHitCount; }
    void setPreviewHitCount(int count) { m_previewHitCount = count; }
    // Set while a jump moves the caret, so that caret tracking does not answer with a preview scroll.
    void setProgrammaticCaretMove(bool on) { m_programmaticCaretMove = on; }

    // Observable values ---------------------------------------------------------------------

    Observable<QString> title;
    // In the narrow layout: the preview instead of the editor (EditorPanes).
    Observable<bool> &previewMode;
    Observable<QList<OutlineHeading>> outline;
    Observable<int> outlineLevel{3};
    // The tag names of the note as edited.
    Observable<QStringList> tags;
    Observable<bool> clickSelectMode{false};
    Observable<bool> mergeMode{false};
    Observable<bool> &wideLayout;
    Observable<bool> searchOn{false};
    Observable<int> previewHit{-1};
    Observable<int> searchRevision{0};
    // Raised to make the preview render the current text.
    Observable<int> previewRevision{0};
    Observable<bool> canUndo{false};
    Observable<bool> canRedo{false};

Q_SIGNALS:
    // The controller replaced the text or selection; the field shows value.
    void valueReplaced(const EditorValue &value);
    // The editor field should take the focus.
    void focusRequested();
    // Ctrl/Meta+V: paste through the editor.
    void pasteRequested();
    // The preview should follow the caret line.
    void previewFollowRequested();
    // A note was opened; a save stored the note (its record changed).
    void noteOpened();
    void noteStored();

private:
    EditorController(DatabaseService &database, LayoutSettingsService &layout, EditorHost *host,
                     Scheduler *scheduler, std::unique_ptr<QtScheduler> ownScheduler, QObject *parent);

    void toast(const QString &title, const QString &message) const;
    void leave();
    void applyOpenedNote(const Note &note, bool fromHomeSearch, bool isNew, const std::optional<int> &lineIndex,
                         const std::optional<QString> &query);
    void applyHistoryValue(const EditorValue &value);
    void afterHistoryStep();
    void onCaretMoved(bool bigChange);
    void onStoredNoteChanged();
    static QFuture<bool> leaveAfterSave(QPointer<EditorController> self, QFuture<bool> saving);
    static QFuture<bool> hasIdAfterSave(std::shared_ptr<NoteWriter> writer, QFuture<bool> saving);

    DatabaseService &m_database;
    LayoutSettingsService &m_layout;
    EditorHost *m_host = nullptr;
    std::unique_ptr<QtScheduler> m_ownScheduler;
    Scheduler &m_scheduler;
    std::shared_ptr<NoteWriter> m_writer;
    EditorNoteCommands *m_noteCommands = nullptr;
    std::unique_ptr<EditHistory> m_history;
    std::unique_ptr<RefreshPacer> m_pacer;
    LineIndex m_lines;

    ToastSink m_toastSink;
    std::function<void()> m_leavePage;
    std::function<QList<OutlineHeading>(const QString &)> m_outlineParser = parseOutlineHeadings;
    std::function<int()> m_firstVisibleLine;
    QList<QMetaObject::Connection> m_watches;

    EditorValue m_value{QString(), TextSelection::collapsed(0), TextRange::empty()};
    std::optional<int> m_pendingLineIndex;
    std::optional<QString> m_query;
    DiarySearchSource m_searchSource = DiarySearchSource::none;
    int m_editorHit = -1;
    int m_previewHitCount = 0;
    int m_outlineLineCount = -1;
    bool m_programmaticCaretMove = false;
    bool m_leaving = false;
    bool m_started = false;
    bool m_closed = false;
    quint64 m_openSerial = 0;
};
