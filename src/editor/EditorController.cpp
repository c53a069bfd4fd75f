#include "editor/EditorController.h"

#include "core/LayoutSettingsService.h"
#include "core/TextUtils.h"
#include "core/ui/Routes.h"
#include "editor/EditHistory.h"
#include "editor/EditorHost.h"
#include "editor/NoteTitle.h"
#include "editor/NoteWriter.h"
#include "editor/QtScheduler.h"
#include "editor/RefreshPacer.h"
#include "editor/TextOperations.h"
#include "editor/UiFuture.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QPointer>

#include <cstdlib>

namespace {


QString localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QFuture<bool> readyBool(bool value)
{
    return QtFuture::makeReadyFuture(value);
}

} // namespace

QString diarySearchSourceText(DiarySearchSource source)
{
    switch (source) {
    case DiarySearchSource::inEditor:
        return QStringLiteral("DiarySearchSource.inEditor");
    case DiarySearchSource::fromHome:
        return QStringLiteral("DiarySearchSource.fromHome");
    case DiarySearchSource::none:
        break;
    }
    return QStringLiteral("DiarySearchSource.none");
}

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
      m_database(database),
      m_layout(layout),
      m_host(host),
      m_ownScheduler(std::move(ownScheduler)),
      m_scheduler(scheduler ? *scheduler : *m_ownScheduler),
      m_writer(std::make_shared<NoteWriter>(database, host))
{
    m_writer->setStoredListener([this]() { onStoredNoteChanged(); });
    m_history = std::make_unique<EditHistory>(m_scheduler, [this]() { return m_value; });
    connect(m_history.get(), &EditHistory::availabilityChanged, this, [this](bool undoable, bool redoable) {
        canUndo.set(undoable);
        canRedo.set(redoable);
    });
    RefreshPacer::Hooks hooks;
    hooks.previewVisible = [this]() { return isPreviewVisible(); };
    hooks.splitView = [this]() { return isSplitView(); };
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
    m_toastSink = sink;
    m_writer->setToastSink(std::move(sink));
}

void EditorController::setLeavePageHandler(std::function<void()> leave)
{
    m_leavePage = std::move(leave);
}

void EditorController::setPrompts(EditorPrompts prompts)
{
    m_prompts = std::move(prompts);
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

QFuture<bool> EditorController::loadFromRoute(const EditRouteArgs &arguments)
{
    if (!arguments.hasNote()) {
        leave();
        return readyBool(false);
    }
    auto promise = startedPromise<bool>();
    QPointer<EditorController> self(this);
    whenFinished(openNote(arguments.id, arguments.fromHomeSearch, arguments.initialDiary, arguments.isNew,
                          arguments.lineIndex, arguments.query),
                 [self, promise](QFuture<bool> done) {
                     bool opened = false;
                     try {
                         opened = finishedValue(done);
                     } catch (...) {
                         opened = false;
                     }
                     if (!opened && self)
                         self->leave();
                     fulfil(*promise, opened && self && !self->m_closed);
                 });
    return promise->future();
}

QFuture<bool> EditorController::openNote(const std::optional<QString> &id, bool fromHomeSearch,
                                         const std::optional<Note> &initialNote, bool isNew,
                                         const std::optional<int> &lineIndex, const std::optional<QString> &query)
{
    if (m_closed)
        return readyBool(false);
    const quint64 serial = ++m_openSerial;
    if (!id) {
        if (!initialNote)
            return readyBool(false);
        applyOpenedNote(*initialNote, fromHomeSearch, isNew, lineIndex, query);
        return readyBool(true);
    }
    auto promise = startedPromise<bool>();
    QPointer<EditorController> self(this);
    const QString noteId = *id;
    whenFinished(m_database.getNote(noteId), [self, serial, promise, noteId, fromHomeSearch, isNew, lineIndex,
                                               query](QFuture<std::optional<Note>> done) {
        std::optional<Note> loaded;
        try {
            loaded = finishedValue(done);
        } catch (...) {
            const QString message = errorMessage(std::current_exception());
            qWarning().noquote() << QStringLiteral("Note open failed: ") + message;
            if (self)
                self->toast(QStringLiteral("存储错误"), message);
            fulfil(*promise, false);
            return;
        }
        // A later open, or the page's close, wins over this one.
        if (!self || self->m_closed || serial != self->m_openSerial) {
            fulfil(*promise, false);
            return;
        }
        if (!loaded) {
            qInfo().noquote() << QStringLiteral("Note not found: ") + noteId;
            self->toast(QStringLiteral("无法打开"), QStringLiteral("笔记不存在或已被删除"));
            fulfil(*promise, false);
            return;
        }
        self->applyOpenedNote(*loaded, fromHomeSearch, isNew, lineIndex, query);
        fulfil(*promise, true);
    });
    return promise->future();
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
    const bool fromHome = fromHomeSearch && query && !query->trimmed().isEmpty();
    m_searchSource = fromHome ? DiarySearchSource::fromHome : DiarySearchSource::none;
    searchOn.set(fromHome);
    m_editorHit = -1;
    previewHit.set(-1);
    m_previewHitCount = 0;
    searchRevision.set(searchRevision.get() + 1);

    // A new note opens in the editor, an existing one in the preview (narrow layout).
    previewMode.set(!isNew);

    resetUndoHistory();
    refreshOutline();
    m_pacer->setCaretLine(caretLine());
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
    const std::optional<Note> &held = m_writer->note();
    return held && NoteWriter::differs(*held, m_value.text, tags.get());
}

QFuture<bool> EditorController::saveNote()
{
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
        return readyBool(true);
    return saveNote();
}

QFuture<bool> EditorController::ensureNoteSaved()
{
    const std::optional<Note> &held = m_writer->note();
    if (held && !held->id.isEmpty())
        return readyBool(true);
    auto promise = startedPromise<bool>();
    std::shared_ptr<NoteWriter> writer = m_writer;
    whenFinished(saveNote(), [writer, promise](QFuture<bool>) {
        fulfil(*promise, writer->note().has_value() && !writer->note()->id.isEmpty());
    });
    return promise->future();
}

QFuture<bool> EditorController::leavePage()
{
    if (m_leaving)
        return readyBool(false);
    m_leaving = true;
    auto promise = startedPromise<bool>();
    QPointer<EditorController> self(this);
    EditorHost *host = m_host;
    whenFinished(saveNote(), [self, host, promise](QFuture<bool> done) {
        bool saved = false;
        try {
            saved = finishedValue(done);
        } catch (...) {
            saved = false;
        }
        if (!saved) {
            // The page stays with its text; a later back press tries again.
            if (self)
                self->m_leaving = false;
            fulfil(*promise, false);
            return;
        }
        if (host)
            host->reopenSearchIfRequested();
        fulfil(*promise, true);
    });
    return promise->future();
}

QFuture<bool> EditorController::onAppInactive()
{
    if (!hasNote())
        return readyBool(true);
    return saveNote();
}

QFuture<bool> EditorController::onWindowClose()
{
    return saveIfDirty();
}

QFuture<void> EditorController::whenWritesDone()
{
    return m_writer->drained();
}

void EditorController::onStoredNoteChanged()
{
    if (m_closed || !m_writer->note())
        return;
    title.set(m_writer->note()->title);
    Q_EMIT noteStored();
}

// Tags, notebook, info --------------------------------------------------------------------------

QFuture<bool> EditorController::setTags(const QStringList &names)
{
    tags.set(names);
    if (!hasNote())
        return readyBool(true);
    return saveNote();
}

QFuture<std::optional<QStringList>> EditorController::chooseNoteTags(const QStringList &currentNames)
{
    auto promise = startedPromise<std::optional<QStringList>>();
    QPointer<EditorController> self(this);
    EditorHost *host = m_host;
    // The picker works on the tags as stored now, not on a home list that may lag behind.
    whenFinished(m_database.getTagsWithCounts(), [self, host, promise, currentNames](QFuture<QList<Tag>> listed) {
        QList<Tag> all;
        try {
            all = finishedValue(listed);
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Tag list read failed: ") + errorMessage(std::current_exception());
            if (host)
                all = host->tags();
        }
        if (!self || self->m_closed || !self->m_prompts.pickTags) {
            fulfil(*promise, std::optional<QStringList>());
            return;
        }
        QStringList selectedIds;
        for (const QString &name : currentNames) {
            const auto found = std::find_if(all.cbegin(), all.cend(), [&](const Tag &t) { return t.name == name; });
            if (found != all.cend() && !selectedIds.contains(found->id))
                selectedIds.append(found->id);
        }
        QFuture<std::optional<QStringList>> picked;
        try {
            picked = self->m_prompts.pickTags(all, selectedIds);
        } catch (...) {
            fulfil(*promise, std::optional<QStringList>());
            return;
        }
        whenFinished(picked, [all, currentNames, promise](QFuture<std::optional<QStringList>> answer) {
            std::optional<QStringList> ids;
            try {
                ids = finishedValue(answer);
            } catch (...) {
                ids.reset();
            }
            if (!ids) {
                fulfil(*promise, std::optional<QStringList>());
                return;
            }
            QStringList names;
            for (const Tag &tag : all) {
                if (ids->contains(tag.id) && !names.contains(tag.name))
                    names.append(tag.name);
            }
            // Names the list does not hold were not offered, so they were not taken away either.
            for (const QString &name : currentNames) {
                const bool listed =
                    std::any_of(all.cbegin(), all.cend(), [&](const Tag &t) { return t.name == name; });
                if (!listed && !names.contains(name))
                    names.append(name);
            }
            fulfil(*promise, std::optional<QStringList>(names));
        });
    });
    return promise->future();
}

QFuture<bool> EditorController::editTags()
{
    auto promise = startedPromise<bool>();
    QPointer<EditorController> self(this);
    whenFinished(chooseNoteTags(tags.get()), [self, promise](QFuture<std::optional<QStringList>> chosen) {
        std::optional<QStringList> names;
        try {
            names = finishedValue(chosen);
        } catch (...) {
            names.reset();
        }
        if (!names || !self || self->m_closed) {
            fulfil(*promise, false);
            return;
        }
        whenFinished(self->setTags(*names), [promise](QFuture<bool> saved) {
            bool ok = false;
            try {
                ok = finishedValue(saved);
            } catch (...) {
                ok = false;
            }
            fulfil(*promise, ok);
        });
    });
    return promise->future();
}

QFuture<bool> EditorController::moveNoteToNotebook(const QString &notebookId)
{
    const std::optional<Note> held = m_writer->note();
    if (!held || held->id.isEmpty() || held->notebookId == notebookId || !m_host)
        return readyBool(false);
    const QList<Notebook> notebooks = m_host->notebooks();
    const auto target =
        std::find_if(notebooks.cbegin(), notebooks.cend(), [&](const Notebook &n) { return n.id == notebookId; });
    if (target == notebooks.cend() || !m_prompts.confirm)
        return readyBool(false);
    const QString message = QStringLiteral("确定将「") + title.get() + QStringLiteral("」移动到「") + target->title
                            + QStringLiteral("」吗？");
    QFuture<bool> asked;
    try {
        asked = m_prompts.confirm(QStringLiteral("移动到笔记本"), message);
    } catch (...) {
        return readyBool(false);
    }
    auto promise = startedPromise<bool>();
    std::shared_ptr<NoteWriter> writer = m_writer;
    whenFinished(asked, [writer, notebookId, promise](QFuture<bool> answer) {
        bool confirmed = false;
        try {
            confirmed = finishedValue(answer);
        } catch (...) {
            confirmed = false;
        }
        if (!confirmed) {
            fulfil(*promise, false);
            return;
        }
        whenFinished(writer->move(notebookId), [promise](QFuture<bool> moved) {
            bool ok = false;
            try {
                ok = finishedValue(moved);
            } catch (...) {
                ok = false;
            }
            fulfil(*promise, ok);
        });
    });
    return promise->future();
}

std::optional<NoteInfo> EditorController::noteInfo() const
{
    const std::optional<Note> &held = m_writer->note();
    if (!held)
        return std::nullopt;
    NoteInfo info;
    info.title = QStringLiteral("笔记详情");
    info.lines = {
        QStringLiteral("ID: ") + (held->id.isEmpty() ? QStringLiteral("未知") : held->id),
        QStringLiteral("标题: ") + held->title,
        QStringLiteral("笔记本ID: ") + held->notebookId,
        QStringLiteral("创建时间: ") + localTime(held->createdAt),
        QStringLiteral("更新时间: ") + localTime(held->updatedAt),
        QStringLiteral("标签: ")
            + (held->tagNames.isEmpty() ? QStringLiteral("无") : held->tagNames.join(QStringLiteral(", "))),
        QStringLiteral("字数: ") + QString::number(held->content.size()),
    };
    return info;
}

QString EditorController::titleFromContent(const QString &text)
{
    return noteTitleFromContent(text, kMaxTitleCodePoints);
}

// Panes -----------------------------------------------------------------------------------------

bool EditorController::isEditorVisible() const
{
    return wideLayout.get() ? m_layout.editShowEdit.get() : !previewMode.get();
}

bool EditorController::isPreviewVisible() const
{
    return wideLayout.get() ? m_layout.editShowPreview.get() : previewMode.get();
}

bool EditorController::isSplitView() const
{
    return wideLayout.get() && m_layout.editShowEdit.get() && m_layout.editShowPreview.get();
}

void EditorController::showEditorPane()
{
    if (wideLayout.get() && !m_layout.editShowEdit.get()) {
        try {
            m_layout.setShowEdit(true);
        } catch (...) {
            toast(QStringLiteral("存储错误"), errorMessage(std::current_exception()));
        }
    }
    previewMode.set(false);
}

void EditorController::setWideLayout(bool wide)
{
    if (wide != wideLayout.get()) {
        wideLayout.set(wide);
        if (!wide)
            return;
        previewMode.set(!m_layout.editShowEdit.get());
        if (m_layout.editShowOutline.get())
            refreshOutline();
        scheduleRefresh(true);
    } else if (wide) {
        previewMode.set(!m_layout.editShowEdit.get());
    }
}

QFuture<bool> EditorController::togglePreviewMode()
{
    if (m_closed)
        return readyBool(true);
    flushPendingSnapshot();
    refreshOutline();
    refreshIfStale();
    // The pane to show is set first, then the other hidden: one of the two stays visible.
    const auto showOnly = [this](bool preview) {
        try {
            if (preview) {
                m_layout.setShowPreview(true);
                m_layout.setShowEdit(false);
            } else {
                m_layout.setShowEdit(true);
                m_layout.setShowPreview(false);
            }
        } catch (...) {
            toast(QStringLiteral("存储错误"), errorMessage(std::current_exception()));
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
        return readyBool(true);
    }
    if (!previewMode.get()) {
        QFuture<bool> saved = saveNote();
        previewMode.set(true);
        return saved;
    }
    previewMode.set(false);
    return readyBool(true);
}

// Text ------------------------------------------------------------------------------------------

void EditorController::onTextChanged(const EditorValue &value)
{
    if (m_closed || value == m_value)
        return;
    const bool bigChange = std::abs(value.text.size() - m_value.text.size()) > 1;
    m_value = value;
    if (m_history->onTextChanged(value.text, value.selection))
        m_pacer->markStale();
    onCaretMoved(bigChange);
}

void EditorController::onTextChanged(const EditorValue &value, const ChangedRange &known)
{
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
    if (m_closed)
        m_value = value;
}

void EditorController::applyCommand(const EditorValue &value)
{
    if (m_closed)
        return;
    m_history->runCommand([&]() { setValue(value); });
    refreshOutline();
    Q_EMIT focusRequested();
}

void EditorController::insertAtCaret(const QString &s)
{
    applyCommand(::insertAtCaret(m_value, s));
}

void EditorController::indentLines(bool indent)
{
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
    canUndo.set(m_history->canUndo());
    canRedo.set(m_history->canRedo());
}

void EditorController::applyHistoryValue(const EditorValue &value)
{
    m_value = value;
    Q_EMIT valueReplaced(value);
}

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
    return m_pacer->caretLine();
}
