/*
 * Follows one query from the home search through the editor's route into the search inside the
 * editor, and checks that both sides use the same words. NoteSearchController searches the real
 * store and pushes a route to RecordingNavigator, which only stores it. The test then loads an
 * EditorController from the recorded arguments, so the query crosses over just as the route
 * carries it.
 */
#include "HomeControllerFixture.h"
#include "RecordingNavigator.h"

#include "editor/EditorController.h"
#include "editor/InNoteSearch.h"
#include "editor/preview/SearchHighlighter.h"
#include "screens/NoteSearchController.h"
#include "support/VirtualScheduler.h"

#include <memory>
#include <string>
#include <utility>

// A hit of the home search opens the editor with the query as typed; the editor's search and the
// preview highlight must find the words the home search found, whatever white space separates
// them.

namespace {

struct QueryCase
{
    const char *name;
    QString query;
};

void PrintTo(const QueryCase &c, std::ostream *os)
{
    *os << c.name;
}

class HomeSearchIntoEditor : public HomeControllerFixture, public ::testing::WithParamInterface<QueryCase>
{
protected:
    void SetUp() override
    {
        // Only this note contains both words; the second has just 周报, so a search that matched any
        // single word would return two hits.
        both = addNote(QStringLiteral("周报"), kDefaultNotebookId, {}, QStringLiteral("本周周报\n下周计划\n周报附计划"));
        addNote(QStringLiteral("只有一半"), kDefaultNotebookId, {}, QStringLiteral("只有周报"));
        start();
        search = std::make_unique<NoteSearchController>(
            *home,
            [this](const QStringList &keywords, const std::optional<QString> &notebookId,
                   const std::optional<QStringList> &tagIds) { return db->searchNotes(keywords, notebookId, tagIds); },
            [this] { return &navigator; });
    }

    // The search holds references to home and the navigator, so it goes before they do.
    void TearDown() override { search.reset(); }

    QString both;
    RecordingNavigator navigator;
    std::unique_ptr<NoteSearchController> search;
};

TEST_P(HomeSearchIntoEditor, TheEditorFindsWhatTheHomeSearchFound)
{
    search->query.set(GetParam().query);
    awaitFuture(search->runSearch());
    const QList<SearchHit> hits = search->results.get();
    ASSERT_EQ(hits.size(), 1);
    ASSERT_EQ(hits.first().note.id, both);
    EXPECT_EQ(search->resultKeywords(), (QStringList{QStringLiteral("周报"), QStringLiteral("计划")}));

    search->openSearchHit(hits.first());
    ASSERT_EQ(navigator.pushes.size(), 1);
    EXPECT_EQ(navigator.pushes.first().second.value(QStringLiteral("query")).toString(), GetParam().query);

    // Declared before the editor and the in-note search, which both use it and are destroyed
    // first.
    VirtualScheduler clock;
    EditorController editor(*db, *layout, nullptr, clock);
    editor.startUp();
    ASSERT_TRUE(awaitFuture(editor.loadFromRoute(navigator.pushes.first().second)));
    InNoteSearch inNote(editor, clock, {});
    EXPECT_EQ(inNote.source(), DiarySearchSource::fromHome);
    EXPECT_EQ(inNote.keywords(), search->resultKeywords());

    // Each occurrence of either word is a hit of the preview and a step of the editor's search.
    const QString text = editor.text();
    // The text holds 周报 at 2 and 10 and 计划 at 7 and 13, four matches in all. Stepping visits them
    // by position, so after 2 comes 7, the other word.
    EXPECT_EQ(findKeywordMatches(text, inNote.keywords()).size(), 4);
    editor.previewMode.set(false); // the editor shown, narrow layout
    inNote.searchNext(true);
    EXPECT_EQ(inNote.editorHit(), text.indexOf(QStringLiteral("周报")));
    inNote.searchNext();
    EXPECT_EQ(inNote.editorHit(), text.indexOf(QStringLiteral("计划")));

    // Pending writes must finish while the editor and the store still exist.
    editor.shutDown();
    awaitFuture(editor.whenWritesDone());
}

INSTANTIATE_TEST_SUITE_P(
    Separators, HomeSearchIntoEditor,
    ::testing::Values(QueryCase{"Blank", QStringLiteral("周报 计划")},
                      QueryCase{"FullWidthBlank", QStringLiteral("周报\u3000计划")},
                      QueryCase{"FullWidthBlanksAround", QStringLiteral("\u3000周报\u3000\u3000计划\u3000")},
                      QueryCase{"TabAndLineEnd", QStringLiteral("周报\t\n计划")},
                      QueryCase{"NoBreakSpace", QStringLiteral("周报\u00A0计划")}),
    [](const ::testing::TestParamInfo<QueryCase> &info) { return std::string(info.param.name); });

} // namespace
