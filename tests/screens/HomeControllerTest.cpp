/*
 * Exercises the home controller against a real store and checks what it publishes: notes,
 * notebooks, tags, gallery images, selection, toasts and the remembered notebook. Tests seed the
 * store through db, addNotebook and addNote and then call start(), so the controller begins with
 * the seeded data; rows written directly to the store later reach its lists only after a reload.
 * Work that returns a future is waited for with awaitFuture, while calls such as selectNotebook
 * return at once and are followed by loadNotes() where the loaded list matters. The overlap tests
 * block the store's worker with WorkerGate, queue several loads, release the worker and use DRAIN
 * before checking that no late result was published.
 */
#include "HomeControllerFixture.h"

#include "support/SmallStoreDisk.h"

#include <QSemaphore>
#include <QSignalSpy>

namespace {

// Names no seeded tag. A filter holding it must act as if the id were not there, instead of
// matching nothing.
const QString kStaleTagId = QStringLiteral("ffffffffffffffff");
// A remembered notebook id that the store does not hold, used to check what a reload does with it.
const QString kMissingNotebookId = QStringLiteral("eeeeeeeeeeeeeeee");

// Holds the store's worker until released (also when a test fails early).
class WorkerGate
{
public:
    // The semaphore starts with no permits, so the job blocks in acquire() and jobs queued after
    // it wait behind it until release().
    explicit WorkerGate(DatabaseService &db) : m_semaphore(std::make_shared<QSemaphore>())
    {
        // The job holds its own reference to the semaphore, which therefore stays alive even if
        // the gate is destroyed before the worker has returned from acquire().
        db.runOnWorker([s = m_semaphore] { s->acquire(); });
    }
    ~WorkerGate() { release(); }
    void release()
    {
        // Only the first call adds a permit. A test usually releases by hand and the destructor
        // then calls this again, which must do nothing.
        if (!m_released)
            m_semaphore->release();
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_semaphore;
    bool m_released = false;
};

} // namespace

// Lets every store job queued so far and its continuation on the UI thread run.
#define DRAIN() awaitFuture(db->runOnWorker([] {}).then(home, [] {}))

// ---------------------------------------------------------------------------------------------
// Tag filter: AND over names, in every mode; ids that no longer name a tag are left out.

class HomeTagFilter : public HomeControllerFixture
{
protected:
    // The tags are spread so that AND and OR give different answers: 甲 has both, 乙 only 红, 丙 only
    // 蓝 and 丁 none. Each note embeds exactly one image of its own, so the same expected titles
    // serve for the lists and for the gallery. Everything is stored before start(), which makes it
    // part of the first load.
    void SetUp() override
    {
        awaitFuture(db->upsertResource(QStringLiteral("attachment/1_2/aaaa.png"), 1, QStringLiteral("a.png")));
        awaitFuture(db->upsertResource(QStringLiteral("attachment/1_2/bbbb.png"), 1, QStringLiteral("b.png")));
        awaitFuture(db->upsertResource(QStringLiteral("attachment/1_2/cccc.png"), 1, QStringLiteral("c.png")));
        awaitFuture(db->upsertResource(QStringLiteral("attachment/1_2/dddd.png"), 1, QStringLiteral("d.png")));
        const QString work = addNotebook(QStringLiteral("工作"));
        addNote(QStringLiteral("甲"), work, {QStringLiteral("红"), QStringLiteral("蓝")},
                QStringLiteral("![a](attachment/1_2/aaaa.png)\n"));
        addNote(QStringLiteral("乙"), work, {QStringLiteral("红")}, QStringLiteral("![b](attachment/1_2/bbbb.png)\n"));
        addNote(QStringLiteral("丙"), work, {QStringLiteral("蓝")}, QStringLiteral("![c](attachment/1_2/cccc.png)\n"));
        addNote(QStringLiteral("丁"), kDefaultNotebookId, {}, QStringLiteral("![d](attachment/1_2/dddd.png)\n"));
        start();
    }

    // Returns the titles on screen in whichever mode is active, so one expectation can be compared
    // across modes. In the gallery the images carry only a note id, which is turned back into a
    // title.
    QStringList shownTitles() const
    {
        if (!home->galleryMode.get())
            return sortedTitles(home->notes.get());
        // The titles come from the store and not from home->notes, because a gallery load leaves
        // that list as it was and it may still reflect an earlier filter.
        QMap<QString, QString> titleById;
        for (const Note &note : awaitFuture(db->getNotes(std::nullopt, QStringLiteral("name ASC"))))
            titleById[note.id] = note.title;
        QStringList titles;
        // An image of an unknown note adds an empty title instead of being skipped, so it makes
        // the comparison fail.
        for (const GalleryImage &image : home->galleryImages.get())
            titles.append(titleById.value(image.noteId));
        // QString compares by code unit here, not by pinyin, and the expected lists have to be
        // written in that order.
        std::sort(titles.begin(), titles.end());
        return titles;
    }
};

TEST_F(HomeTagFilter, AndOverNamesInEveryModeWithStaleIdsLeftOut)
{
    // Cast to int in the trace message: 0 is the list, 1 memory and 2 the gallery.
    enum class Mode { list, memory, gallery };
    struct Case
    {
        const char *label;
        QStringList filter; // tag names; "?" stands for an id that names no tag
        QStringList expected;
    };
    // Code unit order: 丁 is U+4E01, 丙 U+4E19, 乙 U+4E59 and 甲 U+7532.
    const QStringList all = {QStringLiteral("丁"), QStringLiteral("丙"), QStringLiteral("乙"), QStringLiteral("甲")};
    // With both tags only 甲 remains, where an OR would also give 乙 and 丙. A stale id beside 红
    // changes nothing, and a stale id alone equals no filter, so even the untagged 丁 is shown.
    const QList<Case> cases = {
        {"no filter", {}, all},
        {"two tags", {QStringLiteral("红"), QStringLiteral("蓝")}, {QStringLiteral("甲")}},
        {"one tag", {QStringLiteral("红")}, {QStringLiteral("乙"), QStringLiteral("甲")}},
        {"one tag and a stale id", {QStringLiteral("?"), QStringLiteral("红")}, {QStringLiteral("乙"), QStringLiteral("甲")}},
        {"only a stale id", {QStringLiteral("?")}, all},
    };
    // Three modes times five cases run on one controller, so every round has to set up its own
    // filter and mode.
    for (Mode mode : {Mode::list, Mode::memory, Mode::gallery}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.label) + " / mode " + std::to_string(int(mode)));
            // The filter survives a change of mode, and toggling an id that is still selected
            // would remove it. Each round therefore starts from an empty filter.
            home->clearTagFilter();
            if (mode == Mode::list)
                home->selectNotebook(std::nullopt);
            else if (mode == Mode::memory)
                home->enterMemoryMode();
            else
                home->enterGalleryMode();
            for (const QString &name : c.filter)
                home->toggleTagFilter(name == QStringLiteral("?") ? kStaleTagId : tagId(name));
            // The calls above may have started loads of their own. This one is started last, so it
            // is the one whose result counts, and waiting for it is enough.
            awaitFuture(home->loadNotes());
            // The gallery is a variant of memory mode: both flags are on there, while plain memory
            // mode has only the first.
            EXPECT_EQ(home->memoryMode.get(), mode != Mode::list);
            EXPECT_EQ(home->galleryMode.get(), mode == Mode::gallery);
            EXPECT_EQ(shownTitles(), c.expected);
        }
    }
}

TEST_F(HomeTagFilter, DeletingAFilteredTagDropsItFromTheFilterFirst)
{
    // Counts calls of the hook by which the controller asks an active search to run again after
    // the filter has changed.
    int reruns = 0;
    home->setActiveSearchRerun([&] { ++reruns; });
    home->toggleTagFilter(tagId(QStringLiteral("红")));
    home->toggleTagFilter(tagId(QStringLiteral("蓝")));
    // Taken before the deletion, so the later checks show that the remaining tag keeps its id.
    const QString blue = tagId(QStringLiteral("蓝"));
    awaitFuture(home->tagCommands().remove(tagId(QStringLiteral("红"))));
    EXPECT_EQ(home->selectedTagIds.get(), QStringList{blue});
    // The filter is now 蓝 alone, so 丙 joins 甲. 甲 lost its 红 tag but still matches.
    EXPECT_EQ(sortedTitles(home->notes.get()), (QStringList{QStringLiteral("丙"), QStringLiteral("甲")}));
    EXPECT_FALSE(home->tagNameById(blue).value_or(QString()).isEmpty());
    // One rerun for each of the two toggles and one for the deletion; the reload that follows a
    // deletion must not add another.
    EXPECT_EQ(reruns, 3);

    home->clearTagFilter();
    home->clearTagFilter(); // already empty: no rerun
    // Only the first of the two clearing calls changed the filter, so the count goes from 3 to 4.
    EXPECT_EQ(reruns, 4);
}

TEST_F(HomeTagFilter, RenamingATagOntoAnotherNameIsAToastNotACrash)
{
    const QList<Tag> before = home->tags.get();
    awaitFuture(home->tagCommands().rename(tagId(QStringLiteral("红")), QStringLiteral("蓝")));
    // Stops the test here if no toast came, since the next line indexes the list.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0], (Toast{QStringLiteral("名称已存在"), QStringLiteral("标签「蓝」已存在")}));
    // The whole list is compared, so a refused rename may change neither a name nor the order.
    EXPECT_EQ(home->tags.get(), before);

    // A free name is taken, and the filter follows the new name.
    home->toggleTagFilter(tagId(QStringLiteral("红")));
    // The rename keeps the tag's id. The filter stores ids, so it still selects the same notes and
    // merely shows another name.
    awaitFuture(home->tagCommands().rename(tagId(QStringLiteral("红")), QStringLiteral("紫")));
    // value(0) gives an empty string if the filter was lost, which fails the comparison instead of
    // indexing past the end.
    EXPECT_TRUE(home->tagNameById(home->selectedTagIds.get().value(0)) == QStringLiteral("紫"));
    EXPECT_EQ(sortedTitles(home->notes.get()), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

// ---------------------------------------------------------------------------------------------
// Creating notebooks and tags: blank, trimmed, duplicate and case-variant names.

struct NameCase
{
    // Becomes the test's name, so it must be unique in the table and consist of letters, digits
    // and underscores only.
    const char *label;
    bool notebook;
    QString input;
    std::optional<QString> stored; // the name that ends up in the list; none when refused
    // None both for a name that is accepted and for a blank one: blank input is refused silently,
    // a duplicate with a toast.
    std::optional<HomeControllerFixture::Toast> toast;
};

// The fixture supplies home, db and the recorded toasts, and WithParamInterface adds GetParam(),
// so table-driven tests share the setup of the plain ones.
class HomeNames : public HomeControllerFixture, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(HomeNames, CreateChecksTheTrimmedNameExactly)
{
    const NameCase &c = GetParam();
    // Each kind gets a Chinese name for the duplicate cases and a capitalised Latin name for the
    // case variants.
    addNotebook(QStringLiteral("工作"));
    addNotebook(QStringLiteral("Work"));
    awaitFuture(db->getOrCreateTag(QStringLiteral("重要")));
    awaitFuture(db->getOrCreateTag(QStringLiteral("Urgent")));
    start();
    // Counted after start(), so that whatever the fixture itself stores is included and only the
    // growth is checked.
    const qsizetype notebooksBefore = home->notebooks.get().size();
    const qsizetype tagsBefore = home->tags.get().size();

    std::optional<QString> id = c.notebook ? awaitFuture(home->notebookCommands().create(c.input)) : awaitFuture(home->tagCommands().create(c.input));

    if (c.toast) {
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0], *c.toast);
    } else {
        EXPECT_TRUE(toasts.isEmpty());
    }
    EXPECT_EQ(id.has_value(), c.stored.has_value());
    // Exactly one list grows, and only on success. For tag_trimmed the tags grow by one and the
    // notebooks by none; for notebook_blank both stay as they were.
    EXPECT_EQ(home->notebooks.get().size(), notebooksBefore + (c.notebook && c.stored ? 1 : 0));
    EXPECT_EQ(home->tags.get().size(), tagsBefore + (!c.notebook && c.stored ? 1 : 0));
    if (c.stored && c.notebook) {
        // begin() and end() come from separate get() calls, which relies on get() returning a
        // reference to one and the same list.
        auto it = std::find_if(home->notebooks.get().begin(), home->notebooks.get().end(),
                               [&](const Notebook &n) { return n.id == *id; });
        // Must stop the test when nothing was found, because the next line dereferences the
        // iterator.
        ASSERT_NE(it, home->notebooks.get().end());
        EXPECT_EQ(it->title, *c.stored);
    }
    if (c.stored && !c.notebook) {
        EXPECT_EQ(home->tagNameById(*id), c.stored);
    }
}

// Trimming covers tabs as well as blanks, and the duplicate toast quotes the trimmed name: " 工作\t"
// is reported as 工作. "work" is accepted beside "Work", so the comparison is case-sensitive, for
// tags as well.
INSTANTIATE_TEST_SUITE_P(
    Table, HomeNames,
    ::testing::Values(
        NameCase{"notebook_blank", true, QStringLiteral("   "), std::nullopt, std::nullopt},
        NameCase{"notebook_trimmed", true, QStringLiteral("  旅行  "), QStringLiteral("旅行"), std::nullopt},
        NameCase{"notebook_duplicate", true, QStringLiteral("工作"), std::nullopt,
                 HomeControllerFixture::Toast{QStringLiteral("名称已存在"), QStringLiteral("笔记本「工作」已存在")}},
        NameCase{"notebook_duplicate_after_trim", true, QStringLiteral(" 工作\t"), std::nullopt,
                 HomeControllerFixture::Toast{QStringLiteral("名称已存在"), QStringLiteral("笔记本「工作」已存在")}},
        NameCase{"notebook_case_variant", true, QStringLiteral("work"), QStringLiteral("work"), std::nullopt},
        NameCase{"tag_blank", false, QStringLiteral(" \t "), std::nullopt, std::nullopt},
        NameCase{"tag_trimmed", false, QStringLiteral(" 想法 "), QStringLiteral("想法"), std::nullopt},
        NameCase{"tag_duplicate_after_trim", false, QStringLiteral(" 重要 "), std::nullopt,
                 HomeControllerFixture::Toast{QStringLiteral("名称已存在"), QStringLiteral("标签「重要」已存在")}},
        NameCase{"tag_case_variant", false, QStringLiteral("urgent"), QStringLiteral("urgent"), std::nullopt}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Deleting: refusals and where the selection goes.

TEST_F(HomeControllerFixture, DeleteRefusalsLeaveEverythingAsItWas)
{
    const QString work = addNotebook(QStringLiteral("工作"));
    // The note makes the notebook one that the store refuses to delete, and its tag gives the tag
    // list something to lose.
    addNote(QStringLiteral("计划"), work, {QStringLiteral("红")});
    start();
    home->selectNotebook(work);
    awaitFuture(home->loadNotes());
    // Copies taken after the load, so every refusal below is measured against the same state.
    const QList<Notebook> notebooksBefore = home->notebooks.get();
    const QList<Tag> tagsBefore = home->tags.get();

    // Refused by the controller itself with a toast, as is the conflict tag on the next line.
    EXPECT_FALSE(awaitFuture(home->notebookCommands().remove(kDefaultNotebookId)));
    awaitFuture(home->tagCommands().remove(kConflictTagId));
    // A notebook holding notes is refused by the store; the caller reports it.
    EXPECT_FALSE(awaitFuture(home->notebookCommands().remove(work)));

    // Three refusals but two toasts, in the order of the calls: the refusal of the filled notebook
    // shows only in the returned false.
    EXPECT_EQ(toasts, (QList<Toast>{{QStringLiteral("无法删除"), QStringLiteral("默认笔记本不能删除")},
                                    {QStringLiteral("无法删除"), QStringLiteral("「冲突」标签不能删除")}}));
    EXPECT_EQ(home->notebooks.get(), notebooksBefore);
    EXPECT_EQ(home->tags.get(), tagsBefore);
    EXPECT_EQ(home->selectedNotebookId.get(), work);
    // Read from the store again, because an unchanged published list alone would not show that the
    // rows are still there.
    EXPECT_EQ(awaitFuture(db->getNotebooks()), notebooksBefore);
}

TEST_F(HomeControllerFixture, DeletingTheSelectedNotebookSelectsTheFirstOtherOne)
{
    // Pinyin order: 阿 (a), 默认笔记 (m), 中 (z).
    const QString first = addNotebook(QStringLiteral("阿"));
    const QString last = addNotebook(QStringLiteral("中"));
    start();
    // The rest of the test depends on this order, since the selection moves to the first notebook
    // that remains.
    ASSERT_EQ(notebookIds(), (QStringList{first, kDefaultNotebookId, last}));

    // The last of three is selected so that the first entry and the neighbouring one differ: the
    // selection must go to 阿, not to the default notebook just before 中.
    home->selectNotebook(last);
    EXPECT_TRUE(awaitFuture(home->notebookCommands().remove(last)));
    EXPECT_EQ(home->selectedNotebookId.get(), first);
    // The new selection is remembered as well; otherwise the next start would look for the deleted
    // notebook.
    EXPECT_EQ(layout->lastNotebookId(), first);
    EXPECT_EQ(notebookIds(), (QStringList{first, kDefaultNotebookId}));

    // Now the first entry is itself the selected one, so the next one in the list takes over.
    EXPECT_TRUE(awaitFuture(home->notebookCommands().remove(first)));
    EXPECT_EQ(home->selectedNotebookId.get(), kDefaultNotebookId);
    EXPECT_EQ(layout->lastNotebookId(), kDefaultNotebookId);

    // Deleting a notebook that is not selected leaves the selection alone.
    const QString other = addNotebook(QStringLiteral("其他"));
    // addNotebook writes to the store behind the controller's back, so the controller learns of
    // the notebook only by reloading.
    awaitFuture(home->reloadLists());
    EXPECT_TRUE(awaitFuture(home->notebookCommands().remove(other)));
    EXPECT_EQ(home->selectedNotebookId.get(), kDefaultNotebookId);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(HomeControllerFixture, ANotebookDeletedElsewhereIsDroppedFromTheSelection)
{
    const QString gone = addNotebook(QStringLiteral("旧"));
    start();
    home->selectNotebook(gone);
    // Goes directly to the store, so the controller still has the notebook selected and listed
    // until the reload.
    awaitFuture(db->deleteNotebook(gone));

    awaitFuture(home->reloadLists());
    EXPECT_EQ(home->selectedNotebookId.get(), std::nullopt);
    // Two different states: a remembered "all notes" has hasLastNotebook() true with no id,
    // whereas with nothing remembered it would be false.
    EXPECT_TRUE(layout->hasLastNotebook());
    EXPECT_EQ(layout->lastNotebookId(), std::nullopt);
}

TEST_F(HomeControllerFixture, ANewNoteNeverGoesIntoANotebookThatIsGone)
{
    const QString gone = addNotebook(QStringLiteral("旧"));
    start();
    home->selectNotebook(gone);
    awaitFuture(db->deleteNotebook(gone)); // elsewhere, without a reload

    // The controller's list still contains the deleted notebook at this point, so creating a note
    // has to find out from the store that the target is gone.
    const std::optional<QString> id = awaitFuture(home->noteCommands().create());
    ASSERT_TRUE(id);
    const std::optional<Note> stored = awaitFuture(db->getNote(*id));
    ASSERT_TRUE(stored);
    // The default notebook is the only one left, and the stale selection falls back to all notes
    // without a toast.
    EXPECT_EQ(stored->notebookId, kDefaultNotebookId);
    EXPECT_EQ(home->selectedNotebookId.get(), std::nullopt);
    EXPECT_TRUE(toasts.isEmpty());
}

// Where createNote puts the note.
struct TargetCase
{
    const char *label;
    // selected picks a notebook before creating, allNotes leaves none selected, and noNotebooks
    // empties the table before the controller starts.
    enum { selected, allNotes, noNotebooks } setup;
};

class HomeNewNote : public HomeControllerFixture, public ::testing::WithParamInterface<TargetCase>
{
};

// The target is the selected notebook, else the first in the list, else a default notebook created
// on the spot.
TEST_P(HomeNewNote, GoesIntoTheSelectedOrFirstOrANewDefaultNotebook)
{
    const QString first = addNotebook(QStringLiteral("阿"));
    const QString chosen = addNotebook(QStringLiteral("中"));
    // Raw SQL removes the default notebook too, which the controller's own remove() refuses to do.
    // It runs before start(), so the controller never sees the old rows.
    if (GetParam().setup == TargetCase::noNotebooks)
        awaitFuture(db->run([](SQLite::Database &d) { d.exec("DELETE FROM folders"); }));
    start();
    if (GetParam().setup == TargetCase::selected)
        home->selectNotebook(chosen);

    // After this returns, both the stored note and the published lists are checked, so the future
    // has to cover the reload as well.
    const std::optional<QString> id = awaitFuture(home->noteCommands().create());
    ASSERT_TRUE(id);
    const Note stored = awaitFuture(db->getNote(*id)).value();
    EXPECT_TRUE(stored.title.isEmpty());
    EXPECT_TRUE(stored.content.isEmpty());
    EXPECT_GT(stored.createdAt, 0);
    // Both times must come from one reading of the clock; two readings could differ and make a new
    // note look edited.
    EXPECT_EQ(stored.createdAt, stored.updatedAt);
    switch (GetParam().setup) {
    case TargetCase::selected:
        EXPECT_EQ(stored.notebookId, chosen);
        break;
    case TargetCase::allNotes:
        // 阿 sorts before the default notebook, so this tells "first in the list" apart from "the
        // default one".
        EXPECT_EQ(stored.notebookId, first);
        break;
    case TargetCase::noNotebooks:
        // Guards the indexing below and shows that creating the note added exactly one notebook.
        ASSERT_EQ(home->notebooks.get().size(), 1);
        EXPECT_EQ(home->notebooks.get()[0].title, kDefaultNotebookTitle);
        EXPECT_EQ(stored.notebookId, home->notebooks.get()[0].id);
        break;
    }
    // The list shows the new note.
    EXPECT_TRUE(std::any_of(home->notes.get().begin(), home->notes.get().end(),
                            [&](const Note &n) { return n.id == *id; }));
    EXPECT_TRUE(toasts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, HomeNewNote,
                         ::testing::Values(TargetCase{"selected", TargetCase::selected},
                                           TargetCase{"all_notes", TargetCase::allNotes},
                                           TargetCase{"no_notebooks", TargetCase::noNotebooks}),
                         [](const ::testing::TestParamInfo<TargetCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// The remembered notebook.

struct RestoreCase
{
    const char *label;
    // What the layout remembers just before the reload: an explicit "all notes", an existing
    // notebook, or an id that the store does not know.
    enum { all, present, missing } remembered;
    // Where the selection ends up: on all notes, unchanged, or on the remembered notebook.
    enum { none, selected, other } expected;
};

class HomeRestore : public HomeControllerFixture, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P(HomeRestore, ReloadRestoresTheRememberedNotebook)
{
    const QString selected = addNotebook(QStringLiteral("阿"));
    const QString other = addNotebook(QStringLiteral("中"));
    start();
    // Selecting also remembers the notebook. The switch below then overwrites only the remembered
    // value, so the two disagree when the reload runs.
    home->selectNotebook(selected);
    switch (GetParam().remembered) {
    case RestoreCase::all:
        layout->setLastNotebookId(std::nullopt);
        break;
    case RestoreCase::present:
        layout->setLastNotebookId(other);
        break;
    case RestoreCase::missing:
        layout->setLastNotebookId(kMissingNotebookId);
        break;
    }
    // The remembered value wins over the current selection if it can be honoured; an unknown id
    // leaves the selection where it was.
    awaitFuture(home->reloadLists());
    const std::optional<QString> expected = GetParam().expected == RestoreCase::none ? std::nullopt
        : GetParam().expected == RestoreCase::selected                               ? std::optional(selected)
                                                                                      : std::optional(other);
    EXPECT_EQ(home->selectedNotebookId.get(), expected);
    EXPECT_EQ(sortedTitles(home->notes.get()), sortedTitles(awaitFuture(db->getNotes(expected, home->sortClause()))));
}

// "missing" expects the previously selected 阿, not "all notes": an id that cannot be found is
// ignored and does not clear the selection.
INSTANTIATE_TEST_SUITE_P(Table, HomeRestore,
                         ::testing::Values(RestoreCase{"all_notes", RestoreCase::all, RestoreCase::none},
                                           RestoreCase{"present", RestoreCase::present, RestoreCase::other},
                                           RestoreCase{"missing", RestoreCase::missing, RestoreCase::selected}),
                         [](const ::testing::TestParamInfo<RestoreCase> &info) { return std::string(info.param.label); });

TEST_F(HomeControllerFixture, StartRestoresTheNotebookOfTheLastRun)
{
    const QString work = addNotebook(QStringLiteral("工作"));
    addNote(QStringLiteral("计划"), work);
    // A note elsewhere, so that the final list would hold two titles if the notebook were not
    // restored.
    addNote(QStringLiteral("别处"), kDefaultNotebookId);
    // Written before start(), in the place of a selection made in an earlier run.
    layout->setLastNotebookId(work);
    // What the last run wrote is what cfg.json holds now.
    EXPECT_TRUE(readBytes(registry.find<ConfigService>().filePath()).contains(work.toUtf8()));

    start();
    EXPECT_EQ(home->selectedNotebookId.get(), work);
    EXPECT_EQ(sortedTitles(home->notes.get()), QStringList{QStringLiteral("计划")});
}

// ---------------------------------------------------------------------------------------------
// Modes, sort and the one-shot flags.

TEST_F(HomeControllerFixture, ModeTransitions)
{
    awaitFuture(db->upsertResource(QStringLiteral("attachment/1_2/aaaa.png"), 1, QStringLiteral("a.png")));
    const QString work = addNotebook(QStringLiteral("工作"));
    // Only this note has an image and a tag, so the gallery, the filter and the plain list each
    // give a recognisable result.
    addNote(QStringLiteral("图"), work, {QStringLiteral("红")}, QStringLiteral("![a](attachment/1_2/aaaa.png)\n"));
    addNote(QStringLiteral("字"), work);
    start();
    home->selectNotebook(work);
    awaitFuture(home->loadNotes());
    // A copy, compared below to show that loading the gallery does not touch the published notes.
    const QList<Note> listed = home->notes.get();
    ASSERT_EQ(listed.size(), 2);

    home->enterGalleryMode();
    awaitFuture(home->loadNotes());
    EXPECT_TRUE(home->memoryMode.get());
    EXPECT_TRUE(home->galleryMode.get());
    ASSERT_EQ(home->galleryImages.get().size(), 1);
    EXPECT_EQ(home->galleryImages.get()[0].filePath, QStringLiteral("attachment/1_2/aaaa.png"));
    EXPECT_EQ(home->notes.get(), listed); // the gallery leaves the notes alone

    // Sorting and filtering stay in the mode.
    home->setSort(HomeSort::createdAt, false);
    // The image's note carries this tag, so the gallery still shows one image after the filter is
    // applied.
    home->toggleTagFilter(tagId(QStringLiteral("红")));
    awaitFuture(home->loadNotes());
    EXPECT_TRUE(home->galleryMode.get());
    EXPECT_EQ(home->galleryImages.get().size(), 1);

    home->enterMemoryMode();
    // Checked before any waiting: leaving the gallery empties the images within the call itself,
    // not when the next load arrives.
    EXPECT_TRUE(home->galleryImages.get().isEmpty());
    awaitFuture(home->loadNotes());
    EXPECT_TRUE(home->memoryMode.get());
    EXPECT_FALSE(home->galleryMode.get());
    // The filter set in the gallery still applies here, which is why 字 is not listed.
    EXPECT_EQ(sortedTitles(home->notes.get()), QStringList{QStringLiteral("图")});

    home->enterGalleryMode();
    awaitFuture(home->loadNotes());
    // Selecting, even "all notes", leaves both modes at once, so the flags and the images are
    // checked without a load in between.
    home->selectNotebook(std::nullopt);
    EXPECT_FALSE(home->memoryMode.get());
    EXPECT_FALSE(home->galleryMode.get());
    EXPECT_TRUE(home->galleryImages.get().isEmpty());
    EXPECT_EQ(layout->lastNotebookId(), std::nullopt);
}

TEST_F(HomeControllerFixture, SortClauseTakesOnlyKnownFields)
{
    start();
    EXPECT_EQ(home->sortClause(), QStringLiteral("updated_at DESC"));
    home->setSort(HomeSort::createdAt, false);
    EXPECT_EQ(home->sortClause(), QStringLiteral("created_at ASC"));
    // An unknown field keeps the current one while the direction is still taken: created_at ASC
    // becomes created_at DESC. The clause is passed to the store as text, so only known column
    // names may get into it.
    home->setSort(QStringLiteral("title; DROP TABLE notes"), true);
    EXPECT_EQ(home->sortClause(), QStringLiteral("created_at DESC"));
    // A load with the resulting clause must succeed; a malformed clause would show up as a toast.
    awaitFuture(home->loadNotes());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(HomeControllerFixture, SearchFocusAndReopenSearchAreConsumedOnce)
{
    start();
    home->requestSearchFocus();
    // Two requests raise the counter to 2, but they are consumed together: the first consume
    // returns true and the next one false.
    home->requestSearchFocus();
    EXPECT_EQ(home->searchFocusCounter.get(), 2);
    EXPECT_TRUE(home->consumeSearchFocus());
    EXPECT_FALSE(home->consumeSearchFocus());

    // Moves away from the search panel first, so that the switch made by consumeReopenSearch() can
    // be seen.
    home->showTagPanel();
    home->reopenSearch.set(true);
    EXPECT_TRUE(home->consumeReopenSearch());
    EXPECT_EQ(home->rightPanel.get(), HomeRightPanel::search);
    EXPECT_FALSE(home->reopenSearch.get());
    home->showTagPanel();
    // With the flag already used up, the call must also leave the panel alone, so the tags stay
    // open.
    EXPECT_FALSE(home->consumeReopenSearch());
    EXPECT_EQ(home->rightPanel.get(), HomeRightPanel::tags);
    EXPECT_EQ(homeRightPanelText(HomeRightPanel::tags), QStringLiteral("HomeRightPanel.tags"));
}

// ---------------------------------------------------------------------------------------------
// Overlapping loads: only the load started last changes the lists.

TEST_F(HomeControllerFixture, AGalleryLoadOvertakenByASelectionLeavesNoImages)
{
    awaitFuture(db->upsertResource(QStringLiteral("attachment/1_2/aaaa.png"), 1, QStringLiteral("a.png")));
    const QString work = addNotebook(QStringLiteral("工作"));
    addNote(QStringLiteral("图"), work, {}, QStringLiteral("![a](attachment/1_2/aaaa.png)\n"));
    start();

    // Keeps the gallery query waiting while the selection is made. Without the gate the gallery
    // load could finish first and the two would not overlap.
    WorkerGate gate(*db);
    home->enterGalleryMode();
    home->selectNotebook(work);
    gate.release();
    // Lets the overtaken gallery result arrive too; only after that does an empty image list prove
    // that it was discarded.
    DRAIN();

    EXPECT_FALSE(home->galleryMode.get());
    EXPECT_TRUE(home->galleryImages.get().isEmpty());
    EXPECT_EQ(sortedTitles(home->notes.get()), QStringList{QStringLiteral("图")});
}

TEST_F(HomeControllerFixture, OverlappingListLoadsPublishOnlyTheLatest)
{
    const QString work = addNotebook(QStringLiteral("工作"));
    const QString home2 = addNotebook(QStringLiteral("家"));
    addNote(QStringLiteral("甲"), work, {QStringLiteral("红"), QStringLiteral("蓝")});
    addNote(QStringLiteral("乙"), work, {QStringLiteral("红")});
    addNote(QStringLiteral("丙"), home2, {QStringLiteral("红")});
    addNote(QStringLiteral("丁"), home2, {QStringLiteral("蓝")});
    start();
    ASSERT_EQ(home->notes.get().size(), 4);
    const QString red = tagId(QStringLiteral("红"));
    const QString blue = tagId(QStringLiteral("蓝"));

    // Created after start(), so the first publication of the notes is not counted.
    QSignalSpy published(&home->notes, &ObservableSignal::changed);
    WorkerGate gate(*db);
    // Queued before any filter or selection, so publishing its result would bring back all four
    // notes.
    QFuture<void> first = home->loadNotes();
    // 红 goes on, 蓝 goes on and then off again, so the final filter is 红 alone, within the notebook
    // selected in between.
    home->toggleTagFilter(red);
    home->toggleTagFilter(blue);
    home->setSort(HomeSort::name, false);
    home->selectNotebook(work);
    home->toggleTagFilter(blue);
    QFuture<void> last = home->loadNotes();
    gate.release();
    awaitFuture(last);
    // Waits beyond the last load, so a late publication by an overtaken one would still be counted
    // below.
    DRAIN();

    EXPECT_TRUE(first.isFinished()); // an overtaken load still finishes for its caller
    // Several loads were started, yet the list may change just once, with the result of the last
    // one.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(home->selectedNotebookId.get(), work);
    EXPECT_EQ(home->selectedTagIds.get(), QStringList{red});
    EXPECT_EQ(sortedTitles(home->notes.get()), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

// ---------------------------------------------------------------------------------------------
// Errors end as toasts; futures still finish.

TEST_F(HomeControllerFixture, StoreErrorsBecomeToastsAndKeepTheLists)
{
    TestDataLocation elsewhere(tmp.path() + QStringLiteral("/closed"));
    DatabaseService closed(elsewhere); // never opened: every job fails
    // A second controller on the failing store; it shares the fixture's layout and reports into
    // the same toast list.
    HomeController controller(closed, *layout);
    controller.setToastSink([this](const QString &title, const QString &message) { toasts.append({title, message}); });

    awaitFuture(controller.reloadLists());
    // The id is not the default notebook's, so the request gets past the controller's own check
    // and fails in the store.
    EXPECT_FALSE(awaitFuture(controller.notebookCommands().remove(QStringLiteral("1234567890abcdef"))));
    EXPECT_EQ(awaitFuture(controller.noteCommands().create()), std::nullopt);
    EXPECT_EQ(awaitFuture(controller.tagCommands().create(QStringLiteral("新"))), std::nullopt);

    // Four operations: the reload, the notebook removal, the new note and the new tag.
    ASSERT_EQ(toasts.size(), 4); // one per operation, no "无法创建" on top of the error
    for (const Toast &t : toasts)
        EXPECT_EQ(t, (Toast{QStringLiteral("存储错误"), QStringLiteral("数据库尚未打开")}));
    EXPECT_TRUE(controller.notebooks.get().isEmpty());
    EXPECT_TRUE(controller.tags.get().isEmpty());
}

TEST_F(HomeControllerFixture, AFullDiskIsAStorageToastInChinese)
{
    // Declared before the location and the store, so it is destroyed after them, once nothing uses
    // the disk any more.
    SmallStoreDisk disk(tmp.path());
    TestDataLocation small(disk.dataDirectory());
    DatabaseService store(small);
    awaitFuture(store.openDatabase());
    // Set only after the database has been opened, so that the failure comes from the rename and
    // not from creating the database.
    disk.limit(store);
    Note note;
    note.title = QStringLiteral("计划");
    note.notebookId = kDefaultNotebookId;
    // A small note is still written under the limit, which shows that only the oversized title
    // fails.
    const QString id = awaitFuture(store.createNote(note));
    HomeController controller(store, *layout);
    controller.setToastSink([this](const QString &title, const QString &message) { toasts.append({title, message}); });
    awaitFuture(controller.reloadLists());
    const QList<Note> before = controller.notes.get();

    awaitFuture(controller.noteCommands().rename(id, SmallStoreDisk::oversizedText()));
    EXPECT_EQ(toasts, (QList<Toast>{{QStringLiteral("存储错误"),
                                     QStringLiteral("存储空间已满，数据未能写入数据库，请清理空间后重试")}}));
    // The new title must not appear in the list when the store has refused it, and the stored note
    // keeps its old title too.
    EXPECT_EQ(controller.notes.get(), before);
    EXPECT_EQ(awaitFuture(store.getNote(id)).value().title, QStringLiteral("计划"));
}

TEST_F(HomeControllerFixture, AConfigWriteFailureIsAStorageToast)
{
    const QString work = addNotebook(QStringLiteral("工作"));
    const QString empty = addNotebook(QStringLiteral("空"));
    addNote(QStringLiteral("计划"), work);
    start();
    // cfg.json can no longer be replaced.
    const QString cfg = registry.find<ConfigService>().filePath();
    // Also confirms that the file existed, so blocking this path affects the file that is really
    // in use.
    ASSERT_TRUE(QFile::remove(cfg));
    // Turns the file's path into a directory that is not empty, so no file can be put in its
    // place.
    ASSERT_TRUE(QDir().mkpath(cfg + QStringLiteral("/blocked")));

    home->selectNotebook(work);
    awaitFuture(home->loadNotes());
    // The selection and the load succeed in memory; only remembering the notebook fails.
    EXPECT_EQ(home->selectedNotebookId.get(), work);
    EXPECT_EQ(sortedTitles(home->notes.get()), QStringList{QStringLiteral("计划")});

    home->selectNotebook(empty);
    EXPECT_TRUE(awaitFuture(home->notebookCommands().remove(empty))); // re-selection writes inside a continuation
    // The default notebook and 工作 remain: the failed write did not undo the deletion.
    EXPECT_EQ(home->notebooks.get().size(), 2);

    // Two selections and the re-selection after the deletion each write the configuration, so at
    // least three toasts are due. The exact number is left open.
    ASSERT_GE(toasts.size(), 3);
    for (const Toast &t : toasts) {
        EXPECT_EQ(t.first, QStringLiteral("存储错误"));
        EXPECT_TRUE(t.second.startsWith(QStringLiteral("无法写入配置文件"))) << t.second.toStdString();
    }
}
