/*
 * Drives the home page's search panel inside a real root window and checks what its list, button,
 * empty text and scope box show. The panel tests first store notes through the fixture's database
 * service, then startWithSearch() builds the window and waits for the notebooks. After that
 * searchFor() or a click starts a search, and the hits are read back from the panel's hit model.
 * Searches end asynchronously, so the tests wait on the controller's busy flag, the row count or
 * the button before they compare. The two ClampedText tests need no window: they measure with a
 * theme font and check how long texts are cut and moved to their match.
 */
#include "screens/ui/HomeUiFixture.h"

#include "core/ui/AppStyle.h"
#include "core/Routes.h"
#include "screens/NoteSearchController.h"
#include "screens/ui/HomeDrawer.h"
#include "screens/ui/SearchPanel.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListView>
#include <QSemaphore>
#include <SQLiteCpp/SQLiteCpp.h>
#include <QStackedWidget>

#include <memory>

namespace {

// Holds the store's worker until released (also when a test fails early).
class WorkerGate
{
public:
    // The semaphore starts without a permit, so the job posted here blocks in acquire() until
    // release() adds one.
    explicit WorkerGate(DatabaseService &db) : m_semaphore(std::make_shared<QSemaphore>())
    {
        // The job captures its own shared_ptr, so the semaphore outlives the gate even when the
        // worker is still inside acquire() as the gate is destroyed.
        db.runOnWorker([s = m_semaphore] { s->acquire(); });
    }
    ~WorkerGate() { release(); }
    void release()
    {
        // Adds one permit at most: an explicit release() followed by the destructor must not count
        // twice for a single acquire().
        if (!m_released)
            m_semaphore->release();
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_semaphore;
    // A plain bool without locking, so release() belongs to the thread that made the gate.
    bool m_released = false;
};

// Reads the model's hits in row order, not the painted rows, so comparing the result checks both
// the content and the sorting.
QStringList shownTitles(const SearchHitModel *model)
{
    QStringList titles;
    for (int row = 0; row < model->rowCount(); ++row)
        titles.append(model->hit(row).note.title);
    return titles;
}

// The home page of the real root window with the real search panel and controller in it.
class SearchPanelTest : public HomeUiFixture
{
protected:
    // Store the notes a test needs before calling this. It returns void because the ASSERT macros
    // need that; a failure in here ends this helper but not the test that called it.
    void startWithSearch(int width = 1280, int height = 800)
    {
        InitialBinding binding;
        // The binding has to be complete before RootApp is constructed, as it is handed to the
        // constructor.
        binding.registerHomeController = [](ServiceRegistry &r) {
            r.put<HomeController>(std::make_unique<HomeController>(r));
        };
        binding.registerSearchController = registerNoteSearchController;
        root = std::make_unique<RootApp>(registry, binding);
        registerHomePage(*root, HomePage::Parts{searchPanelPart(registry), {}});
        root->resize(width, height);
        root->start();
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        ASSERT_NE(page(), nullptr);
        // The notebooks load asynchronously. With none listed this wait runs its full 10 seconds
        // and fails, so a test needs at least one notebook in the store.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().notebooks.get().isEmpty(); }, 10000));
        settle();
        ASSERT_NE(panel(), nullptr);
    }

    // Null when there is no page and also when the page's search part is some other widget. The
    // helpers below use the result unchecked and rely on the assertion at the end of
    // startWithSearch().
    SearchPanel *panel() const { return page() ? qobject_cast<SearchPanel *>(page()->searchPanel()) : nullptr; }
    NoteSearchController &search() { return registry.find<NoteSearchController>(); }

    // Waits until the note is stored and returns its id. Both times get the same value, so the
    // expected order is the same whichever of them the hits are sorted by.
    QString addNoteWith(const QString &notebookId, const QString &title, const QString &content, qint64 at)
    {
        Note note;
        note.title = title;
        note.content = content;
        note.notebookId = notebookId;
        note.createdAt = at;
        note.updatedAt = at;
        return awaitFuture(db().createNote(note));
    }

    // Types the text into the field and presses Enter; waits for the hits.
    void searchFor(const QString &text)
    {
        panel()->keywordField()->setText(text);
        QTest::keyClick(panel()->keywordField(), Qt::Key_Return);
        // The key press is delivered synchronously, and the wait relies on busy being raised
        // during it. Were it raised later, the loop could end before the search had begun.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !search().busy.get(); }, 10000));
        settle();
    }

    // Looked up by object name, so the result is null if the action is renamed or missing; assert
    // it before use.
    QAction *clearAction() const { return panel()->keywordField()->findChild<QAction *>(QStringLiteral("searchClearAction")); }
};

} // namespace

TEST_F(SearchPanelTest, ShowsHitsNewestFirstWithTitleAndContextRows)
{
    const QString nb = addNotebook(QStringLiteral("食谱"));
    // The two matching notes are stored oldest first (1000, then 3000), so a list in insertion
    // order fails: the expected order is 苹果 (3000), then 苹果派 (1000). The note about 香蕉 must not
    // appear.
    addNoteWith(nb, QStringLiteral("苹果派"), QStringLiteral("面粉\n苹果 和 黄油\n烤箱 180 度"), 1000);
    addNoteWith(nb, QStringLiteral("苹果"), QStringLiteral("只有一行"), 3000);
    addNoteWith(nb, QStringLiteral("香蕉"), QStringLiteral("香蕉"), 2000);
    startWithSearch();
    EXPECT_EQ(panel()->emptyText(), QStringLiteral("输入关键字开始搜索"));
    EXPECT_EQ(panel()->searchButton()->text(), QStringLiteral("搜索"));
    EXPECT_EQ(panel()->keywordField()->placeholderText(), QStringLiteral("关键字（空格分隔）"));

    searchFor(QStringLiteral("苹果"));
    SearchHitModel *model = panel()->hitModel();
    EXPECT_EQ(shownTitles(model), (QStringList{QStringLiteral("苹果"), QStringLiteral("苹果派")}));
    EXPECT_EQ(panel()->emptyText(), QString());
    EXPECT_TRUE(panel()->resultsView()->isVisible());
    // Row 1 is the older note. Its match is on the second of three lines, so the context is the
    // whole content with its line breaks kept.
    EXPECT_EQ(model->hit(1).context, QStringLiteral("面粉\n苹果 和 黄油\n烤箱 180 度"));
    EXPECT_EQ(model->keywords(), QStringList{QStringLiteral("苹果")});
    // Every row has room for three context lines, so only the rows shown are laid out.
    QListView *list = panel()->resultsView();
    EXPECT_TRUE(list->uniformItemSizes());
    // Row 0 has one line of content and row 1 has three, so equal heights show that the height
    // does not follow the text.
    EXPECT_EQ(list->visualRect(model->index(1)).height(), list->visualRect(model->index(0)).height());
}

// Many hits come in pieces: the list shows them all once, newest first, the later pieces
// appended to the first; the next search replaces them.
TEST_F(SearchPanelTest, HitsInPiecesAreAppendedInOrderAndReplacedByTheNextSearch)
{
    const QString nb = addNotebook(QStringLiteral("日记"));
    // Direct SQL in one transaction keeps 600 rows quick; without it SQLite would commit each
    // insert separately. The notebook id is captured by value, as the lambda is handed over to run
    // elsewhere.
    awaitFuture(db().run([nb](SQLite::Database &sql) {
        SQLite::Transaction tx(sql);
        SQLite::Statement insert(sql, "INSERT INTO notes (id, title, title_pinyin, content, folder_id, sync_state,"
                                      " created_at, updated_at) VALUES (?, ?, '', ?, ?, 1, ?, ?)");
        for (int i = 0; i < 600; ++i) {
            // Ids are 16 hex digits padded with zeros: i = 0 gives 0000000000005000 and i = 599
            // gives 0000000000005257. They are unique and sort like i.
            insert.bind(1, QStringLiteral("%1").arg(0x5000 + i, 16, 16, QLatin1Char('0')).toStdString());
            insert.bind(2, QStringLiteral("第%1篇").arg(i).toStdString());
            // Multiples of three get the sunny text, which makes 200 notes; the other 400 get the
            // rainy one. The row counts below depend on this split.
            insert.bind(3, (i % 3 == 0 ? QStringLiteral("晴天 散步") : QStringLiteral("雨天 读书")).toStdString());
            insert.bind(4, nb.toStdString());
            // Both times grow with i, so newest first means descending i.
            insert.bind(5, static_cast<int64_t>(1000 + i));
            insert.bind(6, static_cast<int64_t>(1000 + i));
            insert.exec();
            // A stepped statement has to be reset before it can be bound again. Old bindings
            // survive a reset, but each round overwrites all six.
            insert.reset();
        }
        // Without the commit the transaction's destructor rolls everything back and the searches
        // find nothing.
        tx.commit();
    }));
    startWithSearch();
    SearchHitModel *model = panel()->hitModel();
    // The remainder is just compared with zero: expected(0) lists 597, 594 and so on down to 0,
    // while expected(1) lists every other number, 599, 598, 596 and so on.
    const auto expected = [](int remainder) {
        QStringList titles;
        for (int i = 599; i >= 0; --i) {
            if ((i % 3 == 0) == (remainder == 0))
                titles << QStringLiteral("第%1篇").arg(i);
        }
        return titles;
    };
    int resets = 0;
    // Connected after the start, so resets made while the page was being built are not counted.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    // When the search is done, the list holds every hit at once (no insertion left waiting).
    int shownWhenDone = -1;
    // Records the row count the first time busy falls; -1 means not yet. The second search leaves
    // the recorded value alone because it is no longer negative.
    QObject::connect(&search().busy, &ObservableSignal::changed, [&] {
        if (!search().busy.get() && shownWhenDone < 0)
            shownWhenDone = model->rowCount();
    });

    searchFor(QStringLiteral("雨天"));
    EXPECT_EQ(shownWhenDone, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 400; }, 10000));
    EXPECT_EQ(shownTitles(model), expected(1));
    EXPECT_EQ(search().results.get().size(), 400);
    EXPECT_EQ(resets, 1); // the first piece; the rest appended

    searchFor(QStringLiteral("晴天"));
    // Had the new hits been appended to the old ones, the list would hold 600 rows and this wait
    // would time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 200; }, 10000));
    EXPECT_EQ(shownTitles(model), expected(0));
}

TEST_F(SearchPanelTest, EmptyTextsFollowTheQueryAndTheClearButton)
{
    const QString nb = addNotebook(QStringLiteral("杂"));
    addNoteWith(nb, QStringLiteral("苹果"), QStringLiteral("苹果"), 1000);
    startWithSearch();

    // Blanks only: nothing is searched and the query is not empty.
    panel()->keywordField()->setText(QStringLiteral("   "));
    panel()->searchButton()->click();
    settle();
    EXPECT_EQ(panel()->emptyText(), QStringLiteral("无匹配结果"));

    searchFor(QStringLiteral("不存在"));
    EXPECT_EQ(panel()->emptyText(), QStringLiteral("无匹配结果"));
    // A search with a hit comes before the clear button, so that there is a row for it to remove.
    searchFor(QStringLiteral("苹果"));
    EXPECT_EQ(panel()->hitModel()->rowCount(), 1);

    ASSERT_NE(clearAction(), nullptr);
    // Clearing has to reach the field, the controller's query and the hit list. The empty text
    // then returns to the opening prompt, since an empty query is not a search without matches.
    clearAction()->trigger();
    EXPECT_EQ(panel()->keywordField()->text(), QString());
    EXPECT_EQ(search().query.get(), QString());
    EXPECT_EQ(panel()->hitModel()->rowCount(), 0);
    EXPECT_EQ(panel()->emptyText(), QStringLiteral("输入关键字开始搜索"));
}

TEST_F(SearchPanelTest, ButtonReadsBusyUntilTheSearchCompletes)
{
    const QString nb = addNotebook(QStringLiteral("忙"));
    addNoteWith(nb, QStringLiteral("苹果"), QStringLiteral("苹果"), 1000);
    startWithSearch();
    // Made after startWithSearch(), which needs the worker to load the notebooks, and before the
    // click, so that the search stays pending.
    WorkerGate gate(db());
    panel()->keywordField()->setText(QStringLiteral("苹果"));
    panel()->searchButton()->click();
    // Nothing runs the event loop between the click and these checks, so the busy look has to be
    // set within the click itself.
    EXPECT_EQ(panel()->searchButton()->text(), QStringLiteral("搜索中..."));
    EXPECT_FALSE(panel()->searchButton()->isEnabled());
    EXPECT_TRUE(panel()->isBusyIndicatorShown());
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->searchButton()->isEnabled(); }, 10000));
    EXPECT_EQ(panel()->searchButton()->text(), QStringLiteral("搜索"));
    EXPECT_EQ(panel()->hitModel()->rowCount(), 1);
}

TEST_F(SearchPanelTest, ScopeListsNotebooksAndChoosingOneSearchesIt)
{
    const QString work = addNotebook(QStringLiteral("工作"));
    const QString life = addNotebook(QStringLiteral("生活"));
    addNoteWith(work, QStringLiteral("工作苹果"), QStringLiteral("苹果"), 2000);
    addNoteWith(life, QStringLiteral("生活苹果"), QStringLiteral("苹果"), 1000);
    startWithSearch();
    QComboBox *scope = panel()->scopeDropdown();
    // One row for all notebooks comes first, so notebook i is at row i + 1. The controller's own
    // list gives the count, as it may hold more than the two added here.
    ASSERT_EQ(scope->count(), 1 + controller().notebooks.get().size());
    EXPECT_EQ(scope->itemText(0), QStringLiteral("全部笔记本"));
    for (qsizetype i = 0; i < controller().notebooks.get().size(); ++i)
        EXPECT_EQ(scope->itemText(int(i) + 1), controller().notebooks.get()[i].title);

    searchFor(QStringLiteral("苹果"));
    ASSERT_EQ(panel()->hitModel()->rowCount(), 2);
    const int lifeRow = scope->findData(life);
    // Greater than zero rules out both -1, when the id is not found, and 0, the row for all
    // notebooks.
    ASSERT_GT(lifeRow, 0);
    scope->setCurrentIndex(lifeRow);
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the test
    // emits it by hand.
    Q_EMIT scope->activated(lifeRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->hitModel()->rowCount() == 1; }, 10000));
    EXPECT_EQ(shownTitles(panel()->hitModel()), QStringList{QStringLiteral("生活苹果")});

    scope->setCurrentIndex(0);
    Q_EMIT scope->activated(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->hitModel()->rowCount() == 2; }, 10000));
    // Row 0 clears the scope to nullopt; it does not store an id of its own.
    EXPECT_EQ(search().scopeNotebookId.get(), std::nullopt);
}

TEST_F(SearchPanelTest, TappingAHitOpensTheEditorAndTheSearchPanelComesBack)
{
    const QString nb = addNotebook(QStringLiteral("开"));
    const QString id = addNoteWith(nb, QStringLiteral("笔记"), QStringLiteral("第一行\n第二行 苹果\n第三行"), 1000);
    startWithSearch();
    // The blank at the end is deliberate: the query must reach the editor and come back to the
    // field exactly as typed.
    searchFor(QStringLiteral("苹果 "));
    ASSERT_EQ(panel()->hitModel()->rowCount(), 1);
    QListView *list = panel()->resultsView();
    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(panel()->hitModel()->index(0)).center());
    settle();

    EXPECT_EQ(root->currentRoute(), Routes::diaryEdit);
    const EditRouteArgs args = EditRouteArgs::fromMap(root->currentArguments());
    EXPECT_EQ(args.id, std::optional<QString>(id));
    // The match is on the second line of the content, and line indexes start at 0.
    EXPECT_EQ(args.lineIndex, std::optional<int>(1));
    EXPECT_EQ(args.query, std::optional<QString>(QStringLiteral("苹果 ")));
    EXPECT_TRUE(args.fromHomeSearch);
    EXPECT_TRUE(controller().reopenSearch.get());

    // Puts another panel in front first; otherwise finding the search panel there after the pop
    // would prove nothing.
    controller().showTagPanel();
    root->popRoute();
    settle();
    EXPECT_TRUE(controller().consumeReopenSearch());
    EXPECT_EQ(page()->rightPanel()->currentWidget(), panel());
    EXPECT_EQ(panel()->keywordField()->text(), QStringLiteral("苹果 ")) << "the typed text survives";
    EXPECT_EQ(panel()->hitModel()->rowCount(), 1);
}

TEST_F(SearchPanelTest, OnAndroidTheSearchCommandFocusesTheFieldButTheEdgeGestureDoesNot)
{
    // Set before the window is built, so that the page and its panel are created under this
    // system.
    ScopedCurrentOs android(Os::Android);
    startWithSearch(700);
    // A short delay gives a wrongly requested focus time to show up during settle(60), where the
    // test expects none.
    panel()->setFocusDelay(std::chrono::milliseconds(5));
    root->activateWindow();
    // hasFocus() is true only in the active window. Without this wait the negative check below
    // would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));

    // Opening the drawer by itself (as the edge gesture does) leaves the focus alone.
    page()->inspect().endDrawer()->open();
    settle(60);
    EXPECT_TRUE(panel()->isDrawerForm());
    EXPECT_FALSE(panel()->keywordField()->hasFocus());
    // Closed again so that the command below has to open the drawer itself.
    page()->inspect().endDrawer()->closeNow();
    settle();

    page()->onHomeMenuAction(4, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->keywordField()->hasFocus(); }, 5000));
    // The panel already took the request when it focused the field, so asking for it again gives
    // false.
    EXPECT_FALSE(controller().consumeSearchFocus()) << "the request is used once";
}

// Hit rows cut their texts to a number of lines, the last shown one ending in an ellipsis.
TEST(ClampedTextTest, CutsToTheLineLimitWithAnEllipsis)
{
    const QFont font = appFont(currentAppTheme().style(TextRole::BodyMedium));
    // Six characters wide, so the line of 40 characters needs about seven rows and must be cut at
    // three.
    const double narrow = QFontMetricsF(font).horizontalAdvance(QStringLiteral("汉字汉字汉字"));
    const QString longLine = QString(40, QChar(0x6C49));
    struct Case
    {
        const char *name;
        QString text;
        double width;
        int maxLines;
        // The expected texts after cutting, with the ellipsis included.
        QStringList lines;
        bool cut;
    };
    const QString e(ClampedText::ellipsis);
    // At width 400 these short texts break only at their newlines. Four lines with a limit of
    // three keep 三 plus the ellipsis and drop 四, and an empty text still gives one empty line.
    const Case cases[] = {
        {"fits", QStringLiteral("一\n二"), 400, 3, {QStringLiteral("一"), QStringLiteral("二")}, false},
        {"empty", QString(), 400, 3, {QString()}, false},
        {"more lines than allowed", QStringLiteral("一\n二\n三\n四"), 400, 3,
         {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三") + e}, true},
        {"one line title", QStringLiteral("一\n二"), 400, 1, {QStringLiteral("一") + e}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ClampedText clamped = ClampedText::layout(c.text, font, c.width, c.maxLines);
        QStringList texts;
        for (const ClampedText::Line &line : clamped.lines)
            texts.append(line.text);
        EXPECT_EQ(texts, c.lines);
        EXPECT_EQ(clamped.cut, c.cut);
    }

    // A long line wraps; the third line ends in the ellipsis and stays inside the width.
    const ClampedText wrapped = ClampedText::layout(longLine, font, narrow, 3);
    // A fatal check, because the lines are indexed up to 2 below.
    ASSERT_EQ(wrapped.lines.size(), 3);
    EXPECT_TRUE(wrapped.cut);
    EXPECT_TRUE(wrapped.lines[2].text.endsWith(ClampedText::ellipsis));
    // Wrapping inside a run without blanks drops nothing, so the second line starts in the source
    // where the first one ends.
    EXPECT_EQ(wrapped.lines[1].sourceStart, int(wrapped.lines[0].text.size()));
    for (const ClampedText::Line &line : wrapped.lines)
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line.text), narrow + 0.5);
}

// A hit's context shows its first match: past the third line the text starts a little before the
// match, with a leading ellipsis.
TEST(ClampedTextTest, LeadsToAMatchPastTheShownLines)
{
    const QFont font = appFont(currentAppTheme().style(TextRole::BodyMedium));
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("walking along the old")) + 1;
    // 288 characters at roughly 21 to a line, so whatever follows the filler lies far past the
    // third line.
    const QString filler = QStringLiteral("we went walking along the old road by the river ").repeated(6);
    const QString e(ClampedText::ellipsis);
    struct Case
    {
        const char *name;
        QString text;
        QString keyword;
        QString starts;  // what the shown text starts with
    };
    // The lead goes back to the start of the word with the match: "about travel" shows from
    // "travel", while "xtravel" keeps its x. In a long word it stops after 12 characters, so of
    // the 23 letters a to w the part from l to w stays. A match already in view, or no match,
    // leaves the start of the text as it is.
    const Case cases[] = {
        {"match on the first line", QStringLiteral("travel plans ") + filler, QStringLiteral("travel"),
         QStringLiteral("travel plans")},
        {"no match", filler, QStringLiteral("travel"), filler.left(10)},
        {"match deep in one paragraph", filler + QStringLiteral("then travel home"), QStringLiteral("travel"),
         e + QStringLiteral("travel home")},
        {"match after many lines", QStringLiteral("a\nb\nc\nd\nabout travel"), QStringLiteral("travel"),
         e + QStringLiteral("travel")},
        {"lead stops at the line start", QStringLiteral("a\nb\nc\nd\nxtravel"), QStringLiteral("travel"),
         e + QStringLiteral("xtravel")},
        {"long word before the match", filler + QStringLiteral("abcdefghijklmnopqrstuvwtravel"),
         QStringLiteral("travel"), e + QStringLiteral("lmnopqrstuvwtravel")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without a match this is -1, which is passed on as it is; the position check below is
        // then skipped.
        const int match = int(c.text.indexOf(c.keyword));
        // The limit of three has to equal the one given to layout() below, or the match is placed
        // for a different number of rows.
        const QString shown = ClampedText::leadToMatch(c.text, match, font, width, 3);
        EXPECT_TRUE(shown.startsWith(c.starts)) << shown.left(30).toStdString();
        if (match < 0)
            continue;
        // The match lies within the three shown lines.
        const ClampedText clamped = ClampedText::layout(shown, font, width, 3);
        const ClampedText::Line &last = clamped.lines.last();
        // Where the shown source text ends. A cut line's ellipsis is not part of the source and
        // counts as one character: start 40 with 20 characters, the last an ellipsis, gives 59.
        const int shownEnd = last.sourceStart + int(last.text.size()) - (last.cut ? 1 : 0);
        EXPECT_LE(int(shown.indexOf(c.keyword)) + int(c.keyword.size()), shownEnd);
    }
}

