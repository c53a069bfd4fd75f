/*
 * Runs the note editor's controller against a real SQLite database in a temporary directory and
 * checks opening, change detection, saving, tags, moving and undo. A route opens a note, edits
 * arrive as the text field would report them, and a save returns a future that the test waits for
 * before it reads the row back. A recording home side works over the same database and counts what
 * the controller asks of it, while toasts and page leaves land in the fixture. Row times and timer
 * pauses come from two separate controlled clocks. Writes can outlive the controller, so their
 * future is taken before it is destroyed.
 */
#include "editor/EditorController.h"

#include "core/ConfigService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/Routes.h"
#include "editor/EditorHost.h"
#include "store/Clock.h"
#include "store/DatabaseService.h"
#include "support/AwaitFuture.h"
#include "support/TestDataLocation.h"
#include "support/VirtualScheduler.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The home side over the same database: its lists and what the editor asked of it.
class RecordingHost : public EditorHost
{
public:
    // Keeps a reference, so the database has to outlive the host.
    explicit RecordingHost(DatabaseService &database) : m_database(database) {}

    QFuture<void> loadNotes() override
    {
        // Counted when the call arrives, not when the list is loaded. The notes are filled in
        // later by a continuation in the application object's thread, which needs a running event
        // loop and a host that is still alive.
        ++loadNotesCalls;
        return m_database.getNotes(std::nullopt, QStringLiteral("updated_at DESC"))
            .then(QCoreApplication::instance(), [this](const QList<Note> &loaded) { notes = loaded; });
    }
    void replaceTags(const QList<Tag> &list) override
    {
        ++replaceTagsCalls;
        homeTags = list;
    }
    QList<Notebook> notebooks() const override { return homeNotebooks; }
    QList<Tag> tags() const override { return homeTags; }
    void reopenSearchIfRequested() override { ++reopenSearchCalls; }

    QList<Notebook> homeNotebooks;
    QList<Tag> homeTags;
    QList<Note> notes;
    int loadNotesCalls = 0;
    int replaceTagsCalls = 0;
    int reopenSearchCalls = 0;

private:
    DatabaseService &m_database;
};

// Far from the 1000 that stored notes start with, so a row's update time shows whether a save
// touched it.
constexpr qint64 kNow = 1700000000000;

class EditorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The source is global and reads the member at each call. It captures this fixture, so
        // TearDown has to replace it before the fixture goes away.
        setNowSourceForTesting([this]() { return now; });
        location = std::make_unique<TestDataLocation>(dir.filePath(QStringLiteral("database")));
        database = std::make_unique<DatabaseService>(*location);
        awaitFuture(database->openDatabase());
        registry.put(createConfigService(dir.path(), nullptr));
        layout = &LayoutSettingsService::load(registry);
        host = std::make_unique<RecordingHost>(*database);
        host->homeNotebooks = awaitFuture(database->getNotebooks());
        // Comes last because the controller is built from the open database, the layout settings
        // and the host.
        controller = makeController();
    }

    // The future of the outstanding writes is fetched while the controller can still be asked,
    // then awaited after its destruction, so that no write is running when the database goes away.
    // The controller may be null if SetUp stopped at its first assertion, as TearDown runs even
    // then.
    void TearDown() override
    {
        if (controller) {
            QFuture<void> writes = controller->whenWritesDone();
            controller.reset();
            awaitFuture(writes);
        }
        setNowSourceForTesting({});
    }

    // Builds a controller that shares the fixture's host, clock, toasts and leave counter. A test
    // that replaces its controller therefore keeps adding to the same counts.
    std::unique_ptr<EditorController> makeController()
    {
        auto c = std::make_unique<EditorController>(*database, *layout, host.get(), clock);
        c->setToastSink([this](const QString &title, const QString &message) { toasts.append({title, message}); });
        c->setLeavePageHandler([this]() { ++leaves; });
        c->startUp();
        return c;
    }

    // Writes a note straight to the database and returns its id. Both times are 1000, so a later
    // update time of 1000 means no save wrote the row, and an empty title becomes "t".
    QString storeNote(const QString &content, const QStringList &tagNames = {}, const QString &title = {})
    {
        Note note;
        note.title = title.isEmpty() ? QStringLiteral("t") : title;
        note.content = content;
        note.notebookId = kDefaultNotebookId;
        note.createdAt = 1000;
        note.updatedAt = 1000;
        note.tagNames = tagNames;
        return awaitFuture(database->createNote(note));
    }

    // Passes the arguments in their map form, so their conversion to and from a route map is
    // exercised too. The result is false when the note could not be opened.
    bool open(const QString &id, std::optional<int> line = std::nullopt)
    {
        EditRouteArgs args;
        args.id = id;
        args.lineIndex = line;
        return awaitFuture(controller->loadFromRoute(args.toMap()));
    }

    // Replaces the whole text instead of adding to it, with the caret at the end.
    void type(const QString &text)
    {
        controller->onTextChanged(EditorValue{text, TextSelection::collapsed(int(text.size())), TextRange::empty()});
    }

    std::optional<Note> stored(const QString &id) { return awaitFuture(database->getNote(id)); }

    // Blocks until the query has run and returns the first column of the first row, or -1 when
    // there is no row. The argument is bound when it is not null, so an empty but non-null string
    // still counts as one.
    qint64 scalar(const QString &sql, const QString &arg = {})
    {
        return database
            ->run([sql, arg](SQLite::Database &db) -> qint64 {
                SQLite::Statement q(db, sql.toStdString());
                if (!arg.isNull())
                    q.bind(1, arg.toStdString());
                return q.executeStep() ? q.getColumn(0).getInt64() : -1;
            })
            .result();
    }

    // Waits for the statement to finish, so the next line of a test already sees its effect.
    void exec(const QString &sql)
    {
        database->run([sql](SQLite::Database &db) { db.exec(sql.toStdString()); }).waitForFinished();
    }

    // Members are destroyed in reverse order: the controller goes before the clock, host, layout
    // and database it was built with, and the directory goes last.
    QTemporaryDir dir;
    qint64 now = kNow;
    std::unique_ptr<TestDataLocation> location;
    std::unique_ptr<DatabaseService> database;
    ServiceRegistry registry;
    LayoutSettingsService *layout = nullptr;
    std::unique_ptr<RecordingHost> host;
    VirtualScheduler clock;
    std::unique_ptr<EditorController> controller;
    QList<QPair<QString, QString>> toasts;
    int leaves = 0;
};

// Opening -----------------------------------------------------------------------------------

TEST_F(EditorControllerTest, RouteWithoutNoteLeavesAtOnceWithoutTheDatabase)
{
    // Checked without waiting: a route with no note has to be answered before the call returns.
    QFuture<bool> opened = controller->loadFromRoute(QVariantMap{});
    EXPECT_TRUE(opened.isFinished()) << "no database call to wait for";
    EXPECT_FALSE(opened.result());
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(controller->hasNote());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(EditorControllerTest, FailedOrMissingOpenShowsAToastAndLeaves)
{
    EXPECT_FALSE(open(QStringLiteral("00000000deadbeef")));
    EXPECT_EQ(leaves, 1);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].first, QStringLiteral("无法打开"));

    // A database that cannot answer: the error is shown and the page left.
    TestDataLocation closedLocation(dir.filePath(QStringLiteral("other")));
    // openDatabase is not called on this one, so the load ends in an error. The controller below
    // has its own toast and leave handlers, which keeps the fixture's counts from the first half
    // unchanged.
    DatabaseService closed(closedLocation);
    EditorController c(closed, *layout, host.get(), clock);
    QList<QString> titles;
    int left = 0;
    c.setToastSink([&](const QString &title, const QString &) { titles.append(title); });
    c.setLeavePageHandler([&]() { ++left; });
    EditRouteArgs args;
    args.id = QStringLiteral("0123456789abcdef");
    EXPECT_FALSE(awaitFuture(c.loadFromRoute(args)));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(titles, QList<QString>{QStringLiteral("存储错误")});
    EXPECT_FALSE(c.hasNote());
}

TEST_F(EditorControllerTest, StaleRouteLineIsHeldWithinTheNote)
{
    const QString id = storeNote(QStringLiteral("a\nb\nc"));
    ASSERT_TRUE(open(id, 99));
    // Three lines allow the indexes 0 to 2, so 99 is held at 2, and below, -7 is held at 0 while 1
    // passes through unchanged.
    EXPECT_EQ(controller->pendingLineIndex(), 2);
    ASSERT_TRUE(open(id, -7));
    EXPECT_EQ(controller->pendingLineIndex(), 0);
    ASSERT_TRUE(open(id, 1));
    EXPECT_EQ(controller->pendingLineIndex(), 1);
}

TEST_F(EditorControllerTest, OpenFromHomeSearchStartsTheSearchAndNewNotesOpenInTheEditor)
{
    const QString id = storeNote(QStringLiteral("foo bar"));
    EditRouteArgs args;
    args.id = id;
    args.query = QStringLiteral("  foo ");
    args.fromHomeSearch = true;
    ASSERT_TRUE(awaitFuture(controller->loadFromRoute(args)));
    EXPECT_EQ(controller->searchSource(), DiarySearchSource::fromHome);
    EXPECT_TRUE(controller->searchOn.get());
    EXPECT_TRUE(controller->previewMode.get()) << "an existing note opens in the preview";

    // The note id and the home search flag stay set from the first load, so the missing search can
    // only come from the blank query.
    args.query = QStringLiteral("   ");
    args.isNew = true;
    ASSERT_TRUE(awaitFuture(controller->loadFromRoute(args)));
    EXPECT_EQ(controller->searchSource(), DiarySearchSource::none) << "a blank query is no search";
    EXPECT_FALSE(controller->searchOn.get());
    EXPECT_FALSE(controller->previewMode.get());
}

// When a note counts as changed -------------------------------------------------------------

struct DirtyCase
{
    const char *name;
    QString stored;       // stored content
    QStringList storedTags;
    bool neverStored;     // an initial note without id
    // No value leaves the text as it was opened, which is different from typing the same text
    // again.
    std::optional<QString> edited;    // text typed after opening
    // No value leaves the tags alone, while an empty list removes them all.
    std::optional<QStringList> tags;  // tags value after opening
    bool dirty;
};

TEST_F(EditorControllerTest, DirtyTable)
{
    // The line end cases compare the shown text with the stored one. A stored "a\r\nb" is shown as
    // "a\nb" and so differs before any typing, whereas a pasted "a\r\nb" is turned into "a\nb" and
    // equals the stored text.
    const DirtyCase cases[] = {
        {"unchanged", QStringLiteral("a\nb"), {QStringLiteral("x")}, false, std::nullopt, std::nullopt, false},
        {"crlf is dirty at once", QStringLiteral("a\r\nb"), {}, false, std::nullopt, std::nullopt, true},
        {"lone cr is dirty at once", QStringLiteral("a\rb"), {}, false, std::nullopt, std::nullopt, true},
        {"typed", QStringLiteral("a"), {}, false, QStringLiteral("ab"), std::nullopt, true},
        {"typed back to stored", QStringLiteral("a"), {}, false, QStringLiteral("a"), std::nullopt, false},
        {"pasted crlf equal to the stored text", QStringLiteral("a\nb"), {}, false, QStringLiteral("a\r\nb"),
         std::nullopt, false},
        {"tag order only", QStringLiteral("a"), {QStringLiteral("x"), QStringLiteral("y")}, false, std::nullopt,
         QStringList{QStringLiteral("y"), QStringLiteral("x")}, false},
        {"tag added", QStringLiteral("a"), {QStringLiteral("x")}, false, std::nullopt,
         QStringList{QStringLiteral("x"), QStringLiteral("y")}, true},
        {"tag removed", QStringLiteral("a"), {QStringLiteral("x")}, false, std::nullopt, QStringList{}, true},
        {"never stored, untouched", QStringLiteral("shared"), {}, true, std::nullopt, std::nullopt, true},
        {"never stored, empty", QString(), {}, true, std::nullopt, std::nullopt, true},
    };
    // One controller opens all the cases in turn, so text or tags left over from the previous case
    // would show up as a wrong result here.
    for (const DirtyCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.neverStored) {
            // The note gets no id. With no row to compare against it counts as changed from the
            // start, even when its text is empty.
            Note shared;
            shared.content = c.stored;
            shared.notebookId = kDefaultNotebookId;
            EditRouteArgs args;
            args.initialDiary = shared;
            ASSERT_TRUE(awaitFuture(controller->loadFromRoute(args)));
        } else {
            ASSERT_TRUE(open(storeNote(c.stored, c.storedTags)));
        }
        EXPECT_FALSE(controller->text().contains(QLatin1Char('\r'))) << "the editor shows \"\\n\" line ends";
        if (c.edited)
            type(*c.edited);
        if (c.tags)
            controller->tags.set(*c.tags);
        EXPECT_EQ(controller->isDirty(), c.dirty);
    }
}

// Saving --------------------------------------------------------------------------------------

TEST_F(EditorControllerTest, SaveWritesTitleTimeTagsAndLinksThenReloadsHome)
{
    awaitFuture(database->upsertResource(QStringLiteral("attachment/1_2/abc.png"), 10, QStringLiteral("abc.png")));
    const QString id = storeNote(QStringLiteral("old"), {QStringLiteral("旧")}, QStringLiteral("旧标题"));
    // Clears the state that creation gave the row, so the 2 expected after the save must have been
    // written by the save.
    exec(QStringLiteral("UPDATE notes SET sync_state = 0"));
    ASSERT_TRUE(open(id));

    // Covers two conversions at once: the title is taken from the first line without its heading
    // marks, and the "\r\n" is stored as "\n".
    type(QStringLiteral("## 新标题\r\n![图](attachment/1_2/abc.png)\n"));
    controller->tags.set({QStringLiteral("新")});
    EXPECT_TRUE(awaitFuture(controller->saveNote()));

    const std::optional<Note> row = stored(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title, QStringLiteral("新标题"));
    EXPECT_EQ(row->content, QStringLiteral("## 新标题\n![图](attachment/1_2/abc.png)\n"));
    EXPECT_EQ(row->updatedAt, kNow);
    EXPECT_EQ(row->createdAt, 1000);
    EXPECT_EQ(row->tagNames, QStringList{QStringLiteral("新")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), id), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM note_resources WHERE note_id = ?"), id), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sync_deletions WHERE item_type = 'note_tag'")), 1)
        << "the dropped tag link leaves a tombstone";

    EXPECT_EQ(controller->title.get(), QStringLiteral("新标题"));
    EXPECT_FALSE(controller->isDirty()) << "the held record is the stored one";
    EXPECT_EQ(host->loadNotesCalls, 1);
    EXPECT_EQ(host->replaceTagsCalls, 1);
    // The list handed to the host must already count the new link, so it has to be read after the
    // tags were written.
    EXPECT_TRUE(std::any_of(host->homeTags.cbegin(), host->homeTags.cend(),
                            [](const Tag &t) { return t.name == QStringLiteral("新") && t.noteCount == 1; }));
}

TEST_F(EditorControllerTest, UnchangedSaveWritesNothingAndKeepsThePreviousTitleWhenNoneIsFound)
{
    const QString id = storeNote(QStringLiteral("body"), {}, QStringLiteral("旧标题"));
    ASSERT_TRUE(open(id));
    EXPECT_TRUE(awaitFuture(controller->saveNote()));
    // The save reports success without writing: the time is still 1000, not the fixture's current
    // time.
    EXPECT_EQ(stored(id)->updatedAt, 1000) << "an unchanged note is never written";
    EXPECT_EQ(host->loadNotesCalls, 0);

    // Blanks and bare heading marks give no title, so the previous one is kept, while the content
    // is stored exactly as typed.
    type(QStringLiteral("  \n###\n"));
    EXPECT_TRUE(awaitFuture(controller->saveNote()));
    EXPECT_EQ(stored(id)->title, QStringLiteral("旧标题"));
    EXPECT_EQ(stored(id)->content, QStringLiteral("  \n###\n"));
}

TEST_F(EditorControllerTest, OverlappingSavesOfANewNoteInsertItOnce)
{
    Note shared;
    shared.content = QStringLiteral("来自分享\n");
    shared.notebookId = kDefaultNotebookId;
    // An unusual creation time, to show that the insert keeps the shared note's own time and does
    // not stamp the current one.
    shared.createdAt = 42;
    EditRouteArgs args;
    args.initialDiary = shared;
    ASSERT_TRUE(awaitFuture(controller->loadFromRoute(args)));

    // Lifecycle save, back press and window close all at once, before any of them finished.
    QFuture<bool> a = controller->onAppInactive();
    // None of these calls is awaited before the next, so the later ones arrive while the note
    // still has no id. All four have to report success although a single row is inserted.
    QFuture<bool> b = controller->saveNote();
    QFuture<bool> c = controller->ensureNoteSaved();
    QFuture<bool> d = controller->onWindowClose();
    EXPECT_TRUE(awaitFuture(a));
    EXPECT_TRUE(awaitFuture(b));
    EXPECT_TRUE(awaitFuture(c));
    EXPECT_TRUE(awaitFuture(d));

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE content = ?"), shared.content), 1);
    ASSERT_TRUE(controller->note());
    const QString id = controller->note()->id;
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), id), 1);
    EXPECT_EQ(stored(id)->title, QStringLiteral("来自分享"));
    EXPECT_EQ(stored(id)->createdAt, 42);

    // Later saves update the same row.
    type(QStringLiteral("来自分享\n更多"));
    EXPECT_TRUE(awaitFuture(controller->saveNote()));
    // Counts rows under other ids: a second insert would show up here even if its text were
    // different.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE id != ?"), id), 0);
    EXPECT_EQ(stored(id)->content, QStringLiteral("来自分享\n更多"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), id), 1) << "never pushed stays 1";
}

struct TriggerCase
{
    const char *name;
    // Runs after the note is opened, because opening an existing note switches to the preview and
    // would undo the pane setup.
    std::function<void(EditorController &, LayoutSettingsService &)> prepare;
    std::function<QFuture<bool>(EditorController &)> trigger;
};

// Every save trigger stores unsaved text, whichever pane is shown.
TEST_F(EditorControllerTest, EverySaveTriggerStoresTheText)
{
    const auto narrowPreview = [](EditorController &c, LayoutSettingsService &) { c.previewMode.set(true); };
    const auto narrowEditor = [](EditorController &c, LayoutSettingsService &) { c.previewMode.set(false); };
    // The preview is switched on before the editor is switched off, so the two panes are at no
    // point both hidden.
    const auto wideEditorHidden = [](EditorController &c, LayoutSettingsService &l) {
        c.setWideLayout(true);
        l.setShowPreview(true);
        l.setShowEdit(false);
    };
    // The tags case passes the tags the note already has, which leaves the typed text as the one
    // thing to store.
    const TriggerCase cases[] = {
        {"back", narrowEditor, [](EditorController &c) { return c.leavePage(); }},
        {"inactive", narrowPreview, [](EditorController &c) { return c.onAppInactive(); }},
        {"window close, preview shown", narrowPreview, [](EditorController &c) { return c.onWindowClose(); }},
        {"window close, editor hidden", wideEditorHidden, [](EditorController &c) { return c.saveIfDirty(); }},
        {"to preview", narrowEditor, [](EditorController &c) { return c.togglePreviewMode(); }},
        {"tags", narrowPreview, [](EditorController &c) { return c.setTags(c.tags.get()); }},
    };
    for (const TriggerCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller for each case, since the first case leaves the page and the pane
        // state would carry over to the next.
        controller = makeController();
        const QString id = storeNote(QStringLiteral("v0"));
        ASSERT_TRUE(open(id));
        c.prepare(*controller, *layout);
        // Typed after the panes are set up, so switching them cannot be what stores the text.
        type(QStringLiteral("v1 ") + QString::fromUtf8(c.name));
        EXPECT_TRUE(awaitFuture(c.trigger(*controller)));
        EXPECT_EQ(stored(id)->content, QStringLiteral("v1 ") + QString::fromUtf8(c.name));
        EXPECT_FALSE(controller->isDirty());
        // The layout settings outlive the controller, and the hidden editor of one case would
        // otherwise carry over to the next.
        layout->setShowEdit(true);
        awaitFuture(controller->whenWritesDone());
    }
}

// One row of the table: the panes and mode before the switch, then whether the text was saved and
// which panes show afterwards. The preview mode is applied on a wide layout too, although the pane
// flags differ there.
struct ToggleCase
{
    const char *name;
    bool wide;
    bool showEdit;
    bool showPreview;
    bool previewMode;
    // After the switch:
    bool saved;
    bool editorVisible;
    bool previewVisible;
};

// Switching between editing and preview saves whenever the editor is left (and in split view).
TEST_F(EditorControllerTest, TogglePreviewModeTable)
{
    // Leaving the editor saves, and entering it from the preview does not, so those two rows still
    // find "v0" stored. In split view both panes stay visible and the text is saved all the same.
    const ToggleCase cases[] = {
        {"narrow, editing", false, true, true, false, true, false, true},
        {"narrow, preview", false, true, true, true, false, true, false},
        {"wide, split", true, true, true, false, true, true, true},
        {"wide, editor alone", true, true, false, false, true, false, true},
        {"wide, preview alone", true, false, true, true, false, true, false},
    };
    for (const ToggleCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both panes are turned on first. Applying a case directly could hide one pane while the
        // other was still hidden from the case before.
        layout->setShowEdit(true);
        layout->setShowPreview(true);
        layout->setShowEdit(c.showEdit);
        layout->setShowPreview(c.showPreview);
        controller = makeController();
        const QString id = storeNote(QStringLiteral("v0"));
        ASSERT_TRUE(open(id));
        controller->setWideLayout(c.wide);
        controller->previewMode.set(c.previewMode);
        // Typed after the panes and the mode are set, so the toggle is the one step left that
        // could store "v1".
        type(QStringLiteral("v1"));
        EXPECT_TRUE(awaitFuture(controller->togglePreviewMode()));
        EXPECT_EQ(stored(id)->content, c.saved ? QStringLiteral("v1") : QStringLiteral("v0"));
        EXPECT_EQ(controller->isEditorVisible(), c.editorVisible);
        EXPECT_EQ(controller->isPreviewVisible(), c.previewVisible);
        // Whatever the switch did, at least one pane setting has to stay on, or a wide layout
        // would have nothing to show.
        EXPECT_TRUE(layout->editShowEdit.get() || layout->editShowPreview.get());
        awaitFuture(controller->whenWritesDone());
    }
}

TEST_F(EditorControllerTest, FailedWriteShowsTheErrorAndKeepsTheTextForTheNextSave)
{
    const QString id = storeNote(QStringLiteral("v0"));
    ASSERT_TRUE(open(id));
    // Makes SQLite abort each update of a note with this message and undo that statement. It is
    // created after the note is stored and opened, so the failure starts with the save.
    exec(QStringLiteral("CREATE TRIGGER fail_update BEFORE UPDATE ON notes BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

    type(QStringLiteral("v1"));
    EXPECT_FALSE(awaitFuture(controller->saveNote()));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].first, QStringLiteral("存储错误"));
    EXPECT_EQ(controller->text(), QStringLiteral("v1"));
    EXPECT_TRUE(controller->isDirty());
    // The held record decides whether the note counts as changed. Had it taken on "v1" despite the
    // failure, the next save would see nothing to write and the text would be lost.
    EXPECT_EQ(controller->note()->content, QStringLiteral("v0")) << "the held record stays the stored one";
    EXPECT_EQ(stored(id)->content, QStringLiteral("v0"));
    EXPECT_EQ(host->loadNotesCalls, 0);
    EXPECT_EQ(controller->lastSaveFailure(), toasts[0].second) << "the window close question quotes it";

    // The back press fails too and leaves the page open; once the disk is back it goes through.
    EXPECT_FALSE(awaitFuture(controller->leavePage()));
    // The leaving state has to be dropped after a failed save; while it is set, a further back
    // press is answered with false at once.
    EXPECT_FALSE(controller->isLeaving());
    exec(QStringLiteral("DROP TRIGGER fail_update"));
    EXPECT_TRUE(awaitFuture(controller->leavePage()));
    EXPECT_EQ(stored(id)->content, QStringLiteral("v1"));
    // A successful save clears the message, so an old failure is not quoted later.
    EXPECT_TRUE(controller->lastSaveFailure().isEmpty());
}

TEST_F(EditorControllerTest, NoteWhoseRowIsGoneIsStoredAgainNotReportedAsSaved)
{
    const QString id = storeNote(QStringLiteral("v0"), {QStringLiteral("标签")});
    ASSERT_TRUE(open(id));
    // Deletes the row directly in the database, so the controller still holds the note and its id.
    awaitFuture(database->deleteNote(id));

    type(QStringLiteral("# 仍在\n正文"));
    EXPECT_TRUE(awaitFuture(controller->saveNote()));
    ASSERT_TRUE(controller->note());
    const QString newId = controller->note()->id;
    // The text goes into a new row under a new id, and the old id stays deleted. Title, tags and
    // notebook must come from what the controller holds, as the old row can no longer supply them.
    EXPECT_NE(newId, id);
    EXPECT_FALSE(stored(id).has_value());
    const std::optional<Note> row = stored(newId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->content, QStringLiteral("# 仍在\n正文"));
    EXPECT_EQ(row->title, QStringLiteral("仍在"));
    EXPECT_EQ(row->tagNames, QStringList{QStringLiteral("标签")});
    EXPECT_EQ(row->notebookId, kDefaultNotebookId);
    // The save returns true, yet the user is still told that the original note was gone.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].first, QStringLiteral("笔记已不存在"));
    EXPECT_FALSE(controller->isDirty());
}

TEST_F(EditorControllerTest, SecondBackPressDuringTheLeaveSaveDoesNothing)
{
    const QString id = storeNote(QStringLiteral("v0"));
    ASSERT_TRUE(open(id));
    type(QStringLiteral("v1"));
    QFuture<bool> first = controller->leavePage();
    QFuture<bool> second = controller->leavePage();
    // The second press is answered immediately, without waiting for the save the first one
    // started. The counts below confirm that the page is left and the home list reloaded once.
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());
    EXPECT_TRUE(awaitFuture(first));
    EXPECT_EQ(host->reopenSearchCalls, 1);
    EXPECT_EQ(stored(id)->content, QStringLiteral("v1"));
    EXPECT_EQ(host->loadNotesCalls, 1);
}

TEST_F(EditorControllerTest, SaveStillRunningWhenThePageClosesFinishesWithoutTheController)
{
    Note shared;
    shared.content = QStringLiteral("分享的内容");
    shared.notebookId = kDefaultNotebookId;
    EditRouteArgs args;
    args.initialDiary = shared;

    // Registered like the page does it, then removed while the insert is under way.
    ServiceRegistry pageRegistry;
    // The registry owns the controller, and this reference is dead once the entry is removed.
    EditorController &c = pageRegistry.put(std::make_unique<EditorController>(*database, *layout, host.get(), clock));
    ASSERT_TRUE(awaitFuture(c.loadFromRoute(args)));
    QSignalSpy storedSpy(&c, &EditorController::noteStored);
    QFuture<bool> saved = c.saveNote();
    // Both futures are taken before the removal. Afterwards they are the only way to follow the
    // write, as the controller can no longer be asked.
    QFuture<void> writes = c.whenWritesDone();
    pageRegistry.remove<EditorController>();

    // The insert and its result must not depend on the controller still existing: the future
    // completes with true after its owner is gone.
    EXPECT_TRUE(awaitFuture(saved));
    awaitFuture(writes);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE content = ?"), shared.content), 1);
    EXPECT_EQ(host->loadNotesCalls, 1) << "the home list still learns of the note";
}

TEST_F(EditorControllerTest, RegisteredFromTheRegistryItFindsItsServices)
{
    QTemporaryDir appDir;
    ServiceRegistry app;
    app.put(createConfigService(appDir.path(), nullptr));
    LayoutSettingsService::load(app);
    TestDataLocation appLocation(appDir.filePath(QStringLiteral("database")));
    DatabaseService &appDatabase = app.put(std::make_unique<DatabaseService>(appLocation));
    awaitFuture(appDatabase.openDatabase());
    // The plain pointer is kept for reading the call count. The registry takes ownership in the
    // next line, so it stays usable while the registry holds the host.
    auto *appHost = new RecordingHost(appDatabase);
    // Registered under the interface type, because the controller looks for an EditorHost and
    // knows nothing of the recording class.
    app.put(std::unique_ptr<EditorHost>(appHost));

    // Built from the registry alone, so the settings, the database and the host have to be
    // registered before this line.
    EditorController &c = app.put(std::make_unique<EditorController>(app));
    Note shared;
    shared.content = QStringLiteral("# 来自注册表");
    shared.notebookId = kDefaultNotebookId;
    EditRouteArgs args;
    args.initialDiary = shared;
    ASSERT_TRUE(awaitFuture(c.loadFromRoute(args)));
    QFuture<bool> saved = c.leavePage();
    // Removes the controller while the save started by leaving may still be running; the future,
    // the home reload and the stored row are checked without it.
    app.remove<EditorController>();
    EXPECT_TRUE(awaitFuture(saved));
    EXPECT_EQ(appHost->loadNotesCalls, 1);
    EXPECT_EQ(awaitFuture(appDatabase.getNotes(std::nullopt, QStringLiteral("updated_at DESC"))).size(), 1);
}

// Tags, notebook, info ------------------------------------------------------------------------

TEST_F(EditorControllerTest, ChooseNoteTagsKeepsNamesAStaleHomeListLacks)
{
    const QString id = storeNote(QStringLiteral("x"), {QStringLiteral("甲"), QStringLiteral("乙")});
    ASSERT_TRUE(open(id));
    host->homeTags.clear(); // stale: loaded before these tags existed

    QList<Tag> offered;
    QStringList preselected;
    // The prompt calls this through a reference, so assigning a new function later changes the
    // answer without installing the prompts again.
    std::function<QStringList(QStringList)> answer = [](QStringList ids) { return ids; };
    EditorPrompts prompts;
    prompts.pickTags = [&](const QList<Tag> &all, const QStringList &ids) {
        offered = all;
        preselected = ids;
        return QtFuture::makeReadyFuture(std::optional<QStringList>(answer(ids)));
    };
    controller->setPrompts(prompts);

    // Confirming unchanged keeps every name, also one that is not a tag yet.
    const QStringList current{QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("新名")};
    std::optional<QStringList> chosen = awaitFuture(controller->chooseNoteTags(current));
    ASSERT_TRUE(chosen);
    // Three names go in but two ids are preselected: the third name has no tag in the database yet
    // and so has no id to offer.
    EXPECT_EQ(preselected.size(), 2);
    // Both lists are sorted before comparing, since the order of the returned names is not part of
    // what is checked.
    QStringList sorted = *chosen;
    sorted.sort();
    QStringList expected = current;
    expected.sort();
    EXPECT_EQ(sorted, expected);

    // Unchecking one drops only that one.
    answer = [&](QStringList ids) {
        // The prompt deals in ids, so the name has to be looked up among the offered tags to find
        // the one to uncheck.
        for (const Tag &t : offered) {
            if (t.name == QStringLiteral("甲"))
                ids.removeAll(t.id);
        }
        return ids;
    };
    chosen = awaitFuture(controller->chooseNoteTags(current));
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(chosen->contains(QStringLiteral("甲")));
    EXPECT_TRUE(chosen->contains(QStringLiteral("乙")));

    // The tools command stores the result.
    EXPECT_TRUE(awaitFuture(controller->editTags()));
    EXPECT_EQ(stored(id)->tagNames, QStringList{QStringLiteral("乙")});

    // Cancelling changes nothing.
    prompts.pickTags = [](const QList<Tag> &, const QStringList &) {
        // An empty optional means the prompt was cancelled. An optional holding an empty list
        // would instead mean that no tags were chosen.
        return QtFuture::makeReadyFuture(std::optional<QStringList>());
    };
    controller->setPrompts(prompts);
    EXPECT_FALSE(awaitFuture(controller->chooseNoteTags(current)).has_value());
    EXPECT_FALSE(awaitFuture(controller->editTags()));
    EXPECT_EQ(stored(id)->tagNames, QStringList{QStringLiteral("乙")});
}

TEST_F(EditorControllerTest, MoveNoteToNotebookAsksAndMovesTheStoredNote)
{
    const QString other = awaitFuture(database->createNotebook(QStringLiteral("工作")));
    // The host's list was read in SetUp, before this notebook existed, so it is read again.
    host->homeNotebooks = awaitFuture(database->getNotebooks());
    const QString id = storeNote(QStringLiteral("# 计划"), {}, QStringLiteral("计划"));
    ASSERT_TRUE(open(id));

    QStringList questions;
    // Captured by reference below, so the same prompt first refuses and later agrees.
    bool confirm = false;
    EditorPrompts prompts;
    prompts.confirm = [&](const QString &title, const QString &message) {
        questions.append(title + QLatin1Char('|') + message);
        return QtFuture::makeReadyFuture(confirm);
    };
    controller->setPrompts(prompts);

    EXPECT_FALSE(awaitFuture(controller->moveNoteToNotebook(kDefaultNotebookId)));
    EXPECT_TRUE(questions.isEmpty()) << "the note's own notebook asks nothing";
    EXPECT_FALSE(awaitFuture(controller->moveNoteToNotebook(QStringLiteral("ffffffffffffffff"))));
    EXPECT_TRUE(questions.isEmpty()) << "an unknown notebook asks nothing";

    EXPECT_FALSE(awaitFuture(controller->moveNoteToNotebook(other)));
    // Exactly one question so far, which also shows that the two calls above asked nothing. It
    // names the note by its title and the target by its notebook name.
    EXPECT_EQ(questions, QStringList{QStringLiteral("移动到笔记本|确定将「计划」移动到「工作」吗？")});
    EXPECT_EQ(stored(id)->notebookId, kDefaultNotebookId) << "cancelled";

    confirm = true;
    EXPECT_TRUE(awaitFuture(controller->moveNoteToNotebook(other)));
    EXPECT_EQ(stored(id)->notebookId, other);
    EXPECT_EQ(controller->note()->notebookId, other);
    // The refused and rejected moves caused no reload of the home list; the one that went through
    // caused one.
    EXPECT_EQ(host->loadNotesCalls, 1);
}

TEST_F(EditorControllerTest, WritesRunInTheOrderTheyWereAsked)
{
    const QString other = awaitFuture(database->createNotebook(QStringLiteral("工作")));
    host->homeNotebooks = awaitFuture(database->getNotebooks());
    const QString id = storeNote(QStringLiteral("v0"));
    ASSERT_TRUE(open(id));
    EditorPrompts prompts;
    prompts.confirm = [](const QString &, const QString &) { return QtFuture::makeReadyFuture(true); };
    controller->setPrompts(prompts);

    type(QStringLiteral("v1"));
    // Three writes are requested before any is awaited. If the tag save used the note as it was
    // when the call was made, it would write the old notebook back over the move.
    QFuture<bool> save = controller->saveNote();
    QFuture<bool> move = controller->moveNoteToNotebook(other);
    QFuture<bool> tag = controller->setTags({QStringLiteral("t")});
    EXPECT_TRUE(awaitFuture(save));
    EXPECT_TRUE(awaitFuture(move));
    EXPECT_TRUE(awaitFuture(tag));
    const std::optional<Note> row = stored(id);
    EXPECT_EQ(row->content, QStringLiteral("v1"));
    EXPECT_EQ(row->notebookId, other) << "the tag save after the move keeps the new notebook";
    EXPECT_EQ(row->tagNames, QStringList{QStringLiteral("t")});
}

TEST_F(EditorControllerTest, NoteInfoShowsTheHeldRecord)
{
    Note shared;
    shared.title = QStringLiteral("分享");
    // The length is counted in UTF-16 units: two letters plus a surrogate pair for the emoji give
    // the 4 expected below.
    shared.content = QStringLiteral("ab😀");
    shared.notebookId = kDefaultNotebookId;
    // Built from local time and shown in local time again, so the expected text does not depend on
    // the time zone of the machine.
    shared.createdAt = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)).toMSecsSinceEpoch();
    shared.updatedAt = shared.createdAt;
    EditRouteArgs args;
    args.initialDiary = shared;
    // Without an open note there is nothing to describe, so the result is empty.
    EXPECT_FALSE(controller->noteInfo());
    ASSERT_TRUE(awaitFuture(controller->loadFromRoute(args)));
    const std::optional<NoteInfo> info = controller->noteInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, QStringLiteral("笔记详情"));
    // The shared note was never stored, so its id is shown as unknown. The order of the lines is
    // part of the check.
    EXPECT_EQ(info->lines, (QStringList{QStringLiteral("ID: 未知"), QStringLiteral("标题: 分享"),
                                        QStringLiteral("笔记本ID: ") + kDefaultNotebookId,
                                        QStringLiteral("创建时间: 2024-03-05 07:08:09"),
                                        QStringLiteral("更新时间: 2024-03-05 07:08:09"), QStringLiteral("标签: 无"),
                                        QStringLiteral("字数: 4")}));
}

// Text, history and panes ---------------------------------------------------------------------

TEST_F(EditorControllerTest, EditsUndoAndPreviewPacingGoThroughTheController)
{
    const QString id = storeNote(QStringLiteral("a"));
    ASSERT_TRUE(open(id));
    controller->setWideLayout(true); // split view: editor and preview shown
    QSignalSpy replaced(controller.get(), &EditorController::valueReplaced);
    const int revision = controller->previewRevision.get();

    // A single typed letter, so this edit is still pending in the history when the insert below
    // arrives.
    controller->onTextChanged(EditorValue{QStringLiteral("ab"), TextSelection::collapsed(2), TextRange::empty()});
    EXPECT_TRUE(controller->isPreviewStale());
    clock.advance(1500);
    EXPECT_FALSE(controller->isPreviewStale()) << "the idle pause renders the preview";
    EXPECT_GT(controller->previewRevision.get(), revision);

    // The insert runs as a command, which records the pending "b" first. That is why the undo
    // below stops at "ab" and does not go back to "a".
    controller->insertAtCaret(QStringLiteral("\ncd"));
    EXPECT_EQ(controller->text(), QStringLiteral("ab\ncd"));
    EXPECT_EQ(controller->lineCount(), 2);
    EXPECT_TRUE(controller->canUndo.get());
    ASSERT_FALSE(replaced.isEmpty());

    EXPECT_TRUE(controller->undo());
    EXPECT_EQ(controller->text(), QStringLiteral("ab")) << "the insert is one undo step";
    // A restored text has to be announced as well, as the text field learns of a replaced value
    // through this signal.
    EXPECT_EQ(replaced.last().at(0).value<EditorValue>().text, QStringLiteral("ab"));
    EXPECT_TRUE(controller->redo());
    EXPECT_EQ(controller->text(), QStringLiteral("ab\ncd"));

    // Reopening starts a fresh history.
    ASSERT_TRUE(open(id));
    EXPECT_FALSE(controller->canUndo.get());
    // With an empty history undo reports false, so the steps of the previous session cannot bring
    // their text into the reopened note.
    EXPECT_FALSE(controller->undo());
}

TEST_F(EditorControllerTest, OutlineKeepsCollapsedHeadingsUntilTheirLineMoves)
{
    ASSERT_TRUE(open(storeNote(QStringLiteral("# A\n## B\ntext"))));
    // Works on a copy of the outline; collapsing the heading takes effect when the list is set
    // back.
    QList<OutlineHeading> headings = controller->outline.get();
    ASSERT_EQ(headings.size(), 2);
    headings[0].expanded = false;
    controller->outline.set(headings);

    // The text stays the same and only the caret moves, so the insert lands below both headings
    // and leaves their line numbers at 0 and 1.
    type(controller->text()); // caret at the end
    controller->insertAtCaret(QStringLiteral("\nmore"));
    ASSERT_EQ(controller->outline.get().size(), 2);
    EXPECT_FALSE(controller->outline.get()[0].expanded) << "same line, same title: stays collapsed";

    controller->setValue(EditorValue{QStringLiteral("\n") + controller->text(), TextSelection::collapsed(0),
                                     TextRange::empty()});
    // Reports the new line count by hand, as the field would, before the rebuilt outline is read.
    controller->onLineCountChanged();
    ASSERT_EQ(controller->outline.get().size(), 2);
    EXPECT_EQ(controller->outline.get()[0].line, 1);
    EXPECT_TRUE(controller->outline.get()[0].expanded) << "a line above it moved it: expanded again";
}

TEST_F(EditorControllerTest, ClosedControllerIgnoresTimersAndEdits)
{
    ASSERT_TRUE(open(storeNote(QStringLiteral("a"))));
    controller->previewMode.set(true);
    controller->onTextChanged(EditorValue{QStringLiteral("ab"), TextSelection::collapsed(2), TextRange::empty()});
    // Read after the edit but before the shutdown, so a preview still waiting to be rendered would
    // raise the number if its timer fired.
    const int revision = controller->previewRevision.get();
    controller->shutDown();
    // Runs whatever is still scheduled, however far ahead, so a timer that survived the shutdown
    // would be noticed.
    clock.runAll();
    EXPECT_EQ(controller->previewRevision.get(), revision);
    EXPECT_EQ(clock.pendingCount(), 0);
    controller->onTextChanged(EditorValue{QStringLiteral("abc"), TextSelection::collapsed(3), TextRange::empty()});
    // The edit made before the shutdown stays, and the one reported afterwards is dropped.
    EXPECT_EQ(controller->text(), QStringLiteral("ab"));
}

} // namespace
