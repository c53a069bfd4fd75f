/*
 * Drives the tools panel, the bottom bar and the dialogs they open on a whole editor page, and
 * checks the resulting text, selection, clipboard, toasts and stored note. A test opens a page on
 * a given text, sets the selection through the controller, then taps a tile by label or a bar
 * item, and the helpers let pending events settle. Selections are offsets into the text, so the
 * expected ranges depend on the exact sample strings. Where a test reads the database, it first
 * waits for the controller's writes to finish.
 */
#include "ToolsPageFixture.h"

#include "core/ui/BottomBar.h"
#include "editor/InNoteSearch.h"
#include "editor/ui/EditorConfirmDialog.h"
#include "editor/ui/EditorDrawer.h"
#include "editor/ui/FindReplaceDialog.h"
#include "editor/ui/InNoteSearchDialog.h"
#include "editor/ui/InsertTableDialog.h"
#include "editor/ui/LineCopyDialog.h"
#include "editor/ui/NoteInfoDialog.h"

#include "core/ui/ResizableSidePanel.h"

#include <QClipboard>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// The panel's order, which the first test compares with the real items. The other tests turn a
// label into a tile index through this list, so a tile added or moved in the panel has to be added
// or moved here too.
const QStringList kTileLabels = {
    QStringLiteral("标签"), QStringLiteral("时间"), QStringLiteral("详情"), QStringLiteral("复制"), QStringLiteral("剪切"),
    QStringLiteral("粘贴"), QStringLiteral("替换"), QStringLiteral("H1"),   QStringLiteral("H2"),   QStringLiteral("H3"),
    QStringLiteral("H4"),   QStringLiteral("H5"),   QStringLiteral("分隔"), QStringLiteral("粗体"), QStringLiteral("斜体"),
    QStringLiteral("链接"), QStringLiteral("图片"), QStringLiteral("代码"), QStringLiteral("引用"), QStringLiteral("列表"),
    QStringLiteral("有序"), QStringLiteral("图片"), QStringLiteral("附件"), QStringLiteral("表格"), QStringLiteral("导出"),
    QStringLiteral("导入"), QStringLiteral("合并")};

// Gives the first match. "图片" stands at 16 and again at 21, so this finds the tile that inserts an
// image placeholder, not the later one of the same name. An unknown label gives -1.
int tileIndex(const QString &label)
{
    return int(kTileLabels.indexOf(label));
}

class ToolsPanelPageTest : public ::testing::Test
{
protected:
    // Calls the item's handler directly instead of sending a mouse click, so the enabled flag is
    // checked by hand first. The function returns right after the tap and does not go on through
    // items that the tap may have changed. A failed ASSERT or FAIL leaves only this helper; the
    // calling test runs on.
    void clickBar(EditorPage &page, const QString &label)
    {
        for (const BottomBarItem &item : page.bottomBar()->items()) {
            if (item.label == label) {
                ASSERT_TRUE(item.enabled) << label.toStdString();
                item.onTap();
                settle();
                return;
            }
        }
        FAIL() << "no bar item " << label.toStdString();
    }

    QString text(EditorPage &page) { return page.controller()->text(); }
    TextSelection selection(EditorPage &page) { return page.controller()->selection(); }

    // gtest makes a new fixture object for each test, so no environment is shared between tests.
    // Pages are locals of the test body and are destroyed before this member, which they were
    // opened from.
    ToolsPageEnv env;
};

TEST_F(ToolsPanelPageTest, PanelShowsItsHeaderTagsAndEveryTileThreePerRow)
{
    auto page = env.open(QStringLiteral("正文"));
    ToolsPanel *panel = ToolsPageEnv::panel(*page);
    ASSERT_NE(panel, nullptr);
    QStringList labels;
    for (const ToolsPanelItem &item : panel->items())
        labels.append(item.label);
    EXPECT_EQ(labels, kTileLabels);
    // Three columns: the fourth tile starts the second row at the first one's left edge.
    EXPECT_EQ(panel->tile(3)->x(), panel->tile(0)->x());
    EXPECT_GT(panel->tile(3)->y(), panel->tile(0)->y());
    EXPECT_EQ(panel->tile(1)->y(), panel->tile(0)->y());
    EXPECT_EQ(panel->tile(0)->height(), ToolsPanel::tileHeight);
    EXPECT_EQ(panel->settingsButton()->toolTip(), QStringLiteral("编辑器设置"));
    EXPECT_EQ(panel->tagsLabel()->text(), QStringLiteral("未设置标签"));

    // The second tag looks like markup: the list of shown tags has it unchanged, while the label's
    // text must hold it escaped, as "&lt;b&gt;".
    page->controller()->tags.set({QStringLiteral("工作"), QStringLiteral("<b>")});
    EXPECT_EQ(panel->shownTags(), (QStringList{QStringLiteral("工作"), QStringLiteral("<b>")}));
    EXPECT_TRUE(panel->tagsLabel()->text().contains(QStringLiteral("&lt;b&gt;")));
}

// Each text tile changes the text as one step: one undo gives the text back.
struct TileCase
{
    // Becomes the suffix of the test's name, where gtest takes only ASCII letters, digits and
    // underscores, so the tile's label cannot serve. Names must differ within the suite.
    const char *name;
    QString label;
    QString text;
    // Selection offsets set before the tap; equal values mean a bare caret.
    int base;
    int extent;
    QString expected;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one inherited from ToolsPanelPageTest.
class ToolsPanelTileTest : public ToolsPanelPageTest, public ::testing::WithParamInterface<TileCase>
{
};

TEST_P(ToolsPanelTileTest, ChangesTheTextAsOneUndoStep)
{
    const TileCase &c = GetParam();
    auto page = env.open(c.text);
    ToolsPageEnv::select(*page, c.base, c.extent);
    ToolsPageEnv::tap(*page, tileIndex(c.label));
    EXPECT_EQ(text(*page), c.expected);
    EXPECT_TRUE(selection(*page).isCollapsed());
    // A tile that did nothing would leave no step to undo, so this is settled before the undo.
    // Comparing with the whole starting text then shows that a single undo takes back all of the
    // change, such as both fence lines of the code case.
    ASSERT_TRUE(page->controller()->canUndo.get());
    page->controller()->undo();
    EXPECT_EQ(text(*page), c.text);
}

const QString kFence = QStringLiteral("```");

// The cases pin edge behaviour as well as the plain result. "a\nb" with the caret at 2 gains a
// blank line before "# b"; "### x" changes level and does not gain more signs; bold over "a\nb"
// joins the two lines into "**ab**"; a quoted line loses its "> "; numbering starts again at 1
// after a blank line.
INSTANTIATE_TEST_SUITE_P(
    Tiles, ToolsPanelTileTest,
    ::testing::Values(
        TileCase{"H1UnderALine", QStringLiteral("H1"), QStringLiteral("a\nb"), 2, 2, QStringLiteral("a\n\n# b")},
        TileCase{"H2OverH3", QStringLiteral("H2"), QStringLiteral("### x"), 0, 0, QStringLiteral("## x")},
        TileCase{"H3", QStringLiteral("H3"), QStringLiteral("t"), 0, 0, QStringLiteral("### t")},
        TileCase{"H4", QStringLiteral("H4"), QStringLiteral("t"), 1, 1, QStringLiteral("#### t")},
        TileCase{"H5", QStringLiteral("H5"), QStringLiteral("t"), 1, 1, QStringLiteral("##### t")},
        TileCase{"RuleAfterALine", QStringLiteral("分隔"), QStringLiteral("abc"), 3, 3, QStringLiteral("abc\n\n---\n")},
        TileCase{"BoldOverTwoLines", QStringLiteral("粗体"), QStringLiteral("a\nb"), 0, 3, QStringLiteral("**ab**")},
        TileCase{"Italic", QStringLiteral("斜体"), QStringLiteral("x"), 0, 1, QStringLiteral("*x*")},
        TileCase{"EmptyLink", QStringLiteral("链接"), QString(), 0, 0, QStringLiteral("[](https://)")},
        TileCase{"ImagePlaceholder", QStringLiteral("图片"), QString(), 0, 0, QStringLiteral("![](attachment/)")},
        TileCase{"CodeOnTheCaretLine", QStringLiteral("代码"), QStringLiteral("foo"), 1, 1,
                 kFence + QStringLiteral("\nfoo\n") + kFence},
        TileCase{"QuoteRemoved", QStringLiteral("引用"), QStringLiteral("> q"), 0, 0, QStringLiteral("q")},
        TileCase{"BulletOnAnEmptyLine", QStringLiteral("列表"), QStringLiteral("a\n"), 2, 2, QStringLiteral("a\n- ")},
        TileCase{"OrderedRestartsAfterABlank", QStringLiteral("有序"), QStringLiteral("a\n\nb"), 0, 4,
                 QStringLiteral("1. a\n\n1. b")}),
    [](const ::testing::TestParamInfo<TileCase> &info) { return std::string(info.param.name); });

TEST_F(ToolsPanelPageTest, TimeAndTableTilesInsertAsOneStep)
{
    auto page = env.open(QStringLiteral("abc"));
    ToolsPageEnv::select(*page, 3, 3);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("时间")));
    // The pattern leaves the clock open but fixes the shape, including the single space put
    // between "abc" and the time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^abc \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")).match(text(*page)).hasMatch())
        << text(*page).toStdString();
    page->controller()->undo();
    EXPECT_EQ(text(*page), QStringLiteral("abc"));

    // The caret is set anew, as the test does not rely on where the undo left it. At offset 1 it
    // splits "abc", so the table has to stand between "a" and "bc" on lines of its own.
    ToolsPageEnv::select(*page, 1, 1);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("表格")));
    auto *table = ToolsPageEnv::dialog<InsertTableDialog>(*page);
    ASSERT_NE(table, nullptr);
    // Neither entry is a usable size, yet the dialog still inserts a table: 0 rows comes out as
    // one body row under the header, and "x" as three columns.
    table->rowsField()->setText(QStringLiteral("0"));
    table->columnsField()->setText(QStringLiteral("x"));
    for (QPushButton *b : table->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("确定"))
            b->click();
    settle();
    EXPECT_EQ(text(*page), QStringLiteral("a\n|    |    |    |\n|----|----|----|\n|    |    |    |\n\nbc"));
    page->controller()->undo();
    EXPECT_EQ(text(*page), QStringLiteral("abc"));

    // Enter in a size field confirms, as "确定" does.
    ToolsPageEnv::select(*page, 1, 1);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("表格")));
    table = ToolsPageEnv::dialog<InsertTableDialog>(*page);
    ASSERT_NE(table, nullptr);
    table->columnsField()->setText(QStringLiteral("1"));
    QTest::keyClick(table->columnsField(), Qt::Key_Return);
    settle();
    // Only the columns were typed. The rows field keeps its starting value, which gives three body
    // rows below the header and the rule.
    EXPECT_EQ(text(*page), QStringLiteral("a\n|    |\n|----|\n|    |\n|    |\n|    |\n\nbc"));
}

TEST_F(ToolsPanelPageTest, NarrowDrawerClosesBeforeOrAfterAnItemAndNeverTheDialogItOpened)
{
    auto page = env.open(QStringLiteral("a\nb\nc"), QSize(700, 800));
    // The ASSERT inside returns from the lambda only, so a drawer that fails to open is reported
    // but does not end the test.
    const auto openTools = [&] {
        clickBar(*page, QStringLiteral("工具"));
        ASSERT_EQ(page->openDrawerKind(), OverlayDrawer::tools);
    };
    // The drawer's panel is made when the drawer first opens.
    EXPECT_EQ(ToolsPageEnv::panel(*page, true), nullptr);
    openTools();
    ASSERT_NE(ToolsPageEnv::panel(*page, true), nullptr);
    EXPECT_TRUE(ToolsPageEnv::panel(*page, true)->isDrawerUse());
    ToolsPageEnv::select(*page, 1, 1);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("时间")), true);
    EXPECT_EQ(page->openDrawerKind(), OverlayDrawer::none);
    // The caret stood at 1, after "a", so the time follows on the first line; "20" is the start of
    // the year.
    EXPECT_TRUE(text(*page).startsWith(QStringLiteral("a 20")));

    // "详情" opens its dialog, then the drawer closes: the dialog stays.
    openTools();
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("详情")), true);
    EXPECT_EQ(page->openDrawerKind(), OverlayDrawer::none);
    auto *info = ToolsPageEnv::dialog<NoteInfoDialog>(*page);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->shownLines().value(0).startsWith(QStringLiteral("ID: ")));
    // The first line keeps a gap to the top edge of its box.
    QLabel *first = nullptr;
    for (QLabel *label : info->findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("ID: ")))
            first = label;
    ASSERT_NE(first, nullptr);
    auto *box = info->findChild<QScrollArea *>();
    ASSERT_NE(box, nullptr);
    // The label's top left corner is mapped into the scroll area's coordinates, so the gap is
    // measured from the box and not from the label's own parent.
    EXPECT_GE(first->mapTo(box, QPoint(0, 0)).y(), 6);
    ToolsPageEnv::closeDialogs();

    // "复制" without a selection: the drawer goes first, then the line dialog opens.
    openTools();
    // Collapses the selection, because with a range the tile would copy the range and open no
    // dialog.
    ToolsPageEnv::select(*page, 0, 0);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("复制")), true);
    EXPECT_EQ(page->openDrawerKind(), OverlayDrawer::none);
    EXPECT_NE(ToolsPageEnv::dialog<LineCopyDialog>(*page), nullptr);
    ToolsPageEnv::closeDialogs();

    // Closing the drawer when it is not open does nothing to the page.
    ToolsPageEnv::panel(*page, true)->closePanel();
    EXPECT_EQ(env.leaves, 0);
}

TEST_F(ToolsPanelPageTest, WideSidePaneStaysOpen)
{
    auto page = env.open(QStringLiteral("a"));
    EXPECT_FALSE(ToolsPageEnv::panel(*page)->isDrawerUse());
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("H1")));
    EXPECT_TRUE(page->toolsSidePanel()->isVisible());
}

TEST_F(ToolsPanelPageTest, LineCopyDialogCopiesOrCutsWholeLinesAndRefusesBadCounts)
{
    auto page = env.open(QStringLiteral("a\nb\nc\nd"));
    // In "a\nb\nc\nd" line n, counted from 0, starts at 2*n, so offset 4 is the start of "c" and
    // two lines are left from there.
    ToolsPageEnv::select(*page, 4, 4);  // line 3
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("复制")));
    auto *copy = ToolsPageEnv::dialog<LineCopyDialog>(*page);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->findChild<QLabel *>(QStringLiteral("editorDialogTitle"))->text(), QStringLiteral("按行复制"));
    // Zero, a negative number, a word and a number past 64 bits are all refused in the same way: a
    // toast appears and the same dialog stays open for another try.
    for (const QString &bad : {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("abc"),
                               QStringLiteral("99999999999999999999")}) {
        copy->countField()->setText(bad);
        copy->copyButton()->click();
        settle();
        EXPECT_EQ(ToolsPageEnv::lastToast(*page), QStringLiteral("请输入大于 0 的整数|无效行数")) << bad.toStdString();
        EXPECT_EQ(ToolsPageEnv::dialog<LineCopyDialog>(*page), copy);
    }
    // The largest 64-bit count is taken and held to the lines left.
    copy->countField()->setText(QStringLiteral(" 9223372036854775807 "));
    copy->copyButton()->click();
    settle();
    EXPECT_EQ(ToolsPageEnv::dialog<LineCopyDialog>(*page), nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("c\nd"));
    EXPECT_EQ(text(*page), QStringLiteral("a\nb\nc\nd"));

    // Opened for copying, "按行剪切" still cuts.
    ToolsPageEnv::select(*page, 0, 0);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("复制")));
    copy = ToolsPageEnv::dialog<LineCopyDialog>(*page);
    ASSERT_NE(copy, nullptr);
    copy->countField()->setText(QStringLiteral("2"));
    copy->cutButton()->click();
    settle();
    EXPECT_EQ(text(*page), QStringLiteral("c\nd"));
    EXPECT_EQ(selection(*page), TextSelection::collapsed(0));
    // Cutting two lines from the top takes the line end after "b" too, so no empty line is left in
    // front of "c".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb\n"));

    // A quick button of the cut dialog cuts.
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("剪切")));
    auto *cut = ToolsPageEnv::dialog<LineCopyDialog>(*page);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->findChild<QLabel *>(QStringLiteral("editorDialogTitle"))->text(), QStringLiteral("按行剪切"));
    // The first quick button stands for one line: "c\nd" becomes "d".
    cut->quickButtons().at(0)->click();
    settle();
    EXPECT_EQ(text(*page), QStringLiteral("d"));

    // With a range, copy and cut work on the range.
    ToolsPageEnv::select(*page, 0, 1);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("剪切")));
    EXPECT_EQ(text(*page), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("d"));
    page->controller()->undo();
    EXPECT_EQ(text(*page), QStringLiteral("d"));
}

TEST_F(ToolsPanelPageTest, FindAndReplaceOneAndAllInAOneMegabyteNote)
{
    // Each line is 8 characters, so 131072 lines make 1048576, and the "abc" of line n, counted
    // from 0, starts at 8*n. The replacement is also three letters long, which keeps these offsets
    // valid after a replace.
    QString big;
    for (int i = 0; i < 131072; ++i)
        big += QStringLiteral("abc def\n");
    auto page = env.open(big);
    // The selected "abc" is what the find field is filled with when the dialog opens.
    ToolsPageEnv::select(*page, 0, 3);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("替换")));
    auto *dialog = ToolsPageEnv::dialog<FindReplaceDialog>(*page);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findField()->text(), QStringLiteral("abc"));
    dialog->replaceField()->setText(QStringLiteral("xyz"));

    dialog->replaceButton()->click();
    settle();
    EXPECT_TRUE(text(*page).startsWith(QStringLiteral("xyz def\nabc def\n")));
    // The next occurrence is selected.
    EXPECT_EQ(selection(*page), (TextSelection{8, 11}));
    dialog->nextButton()->click();
    EXPECT_EQ(selection(*page), (TextSelection{16, 19}));
    dialog->previousButton()->click();
    EXPECT_EQ(selection(*page), (TextSelection{8, 11}));

    dialog->replaceAllButton()->click();
    settle();
    EXPECT_FALSE(text(*page).contains(QStringLiteral("abc")));
    EXPECT_EQ(text(*page).count(QStringLiteral("xyz")), 131072);
    EXPECT_EQ(ToolsPageEnv::lastToast(*page), QStringLiteral("替换完毕|已全部替换"));
    EXPECT_EQ(ToolsPageEnv::dialog<FindReplaceDialog>(*page), dialog);
    // One undo step back to the first replacement.
    page->controller()->undo();
    // Replace all is one step of its own: undoing it restores 131071 lines and leaves the "xyz"
    // from the single replace.
    EXPECT_EQ(text(*page).count(QStringLiteral("xyz")), 1);
}

TEST_F(ToolsPanelPageTest, SearchStepsWithWrapInTheEditorAndThePreview)
{
    auto page = env.open(QStringLiteral("foo bar\nfoo\n\nbar"));
    clickBar(*page, QStringLiteral("搜索"));
    auto *dialog = ToolsPageEnv::dialog<InNoteSearchDialog>(*page);
    ASSERT_NE(dialog, nullptr);
    // Extra blanks are dropped and the words are searched for separately. In "foo bar\nfoo\n\nbar"
    // that gives four matches, at 0, 4, 8 and 13, stepped through in text order and not word by
    // word.
    dialog->field()->setText(QStringLiteral("  foo   bar "));
    dialog->submit();
    settle();
    EXPECT_TRUE(page->controller()->searchOn.get());
    EXPECT_EQ(selection(*page), (TextSelection{0, 3}));
    for (const TextSelection &expected : {TextSelection{4, 7}, TextSelection{8, 11}, TextSelection{13, 16}}) {
        clickBar(*page, QStringLiteral("搜索下一个"));
        EXPECT_EQ(selection(*page), expected);
    }
    clickBar(*page, QStringLiteral("搜索下一个"));
    EXPECT_EQ(selection(*page), (TextSelection{0, 3}));
    EXPECT_EQ(ToolsPageEnv::lastToast(*page), QStringLiteral("搜索|已到最后一个匹配，从头继续"));
    clickBar(*page, QStringLiteral("搜索上一个"));
    EXPECT_EQ(selection(*page), (TextSelection{13, 16}));
    EXPECT_EQ(ToolsPageEnv::lastToast(*page), QStringLiteral("搜索|已到第一个匹配，从末尾继续"));

    // Only the preview shown: the preview's current hit steps and wraps.
    page->toggleViewPane(QStringLiteral("edit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller()->previewHitCount() == 4; }, 5000));
    const int start = page->controller()->previewHit.get();
    clickBar(*page, QStringLiteral("搜索下一个"));
    const int next = page->controller()->previewHit.get();
    // A negative start means that no hit is current yet, and the first step then goes to hit 0.
    // Otherwise the index goes up by one and wraps, for example from 3 to 0.
    EXPECT_EQ(next, start < 0 ? 0 : (start + 1) % 4);
    // Four steps over four hits are one full round, so the index must be back where it was,
    // whatever the start.
    for (int i = 0; i < 4; ++i)
        clickBar(*page, QStringLiteral("搜索下一个"));
    EXPECT_EQ(page->controller()->previewHit.get(), next);
    clickBar(*page, QStringLiteral("关闭搜索"));
    EXPECT_FALSE(page->controller()->searchOn.get());
}

TEST_F(ToolsPanelPageTest, MergeSessionThroughSkipAcceptRejectAndBackToTheEnd)
{
    auto page = env.open(QStringLiteral("#++a\n#--b\nc\n#++d"));
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("合并")));
    ASSERT_TRUE(page->controller()->mergeMode.get());
    QStringList labels;
    for (const BottomBarItem &item : page->bottomBar()->items())
        labels.append(item.label);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("回退"), QStringLiteral("跳过"), QStringLiteral("接受"),
                                   QStringLiteral("拒绝"), QStringLiteral("关闭")}));
    // Just the three characters of the marker are selected, not the line it belongs to.
    EXPECT_EQ(selection(*page), (TextSelection{0, 3}));

    clickBar(*page, QStringLiteral("接受"));
    // Accepting "#++a" drops the marker and keeps "a". The text is now three characters shorter,
    // so the next marker, first at 5, is found at 2.
    EXPECT_EQ(text(*page), QStringLiteral("a\n#--b\nc\n#++d"));
    EXPECT_EQ(selection(*page), (TextSelection{2, 5}));
    clickBar(*page, QStringLiteral("跳过"));
    EXPECT_EQ(selection(*page), (TextSelection{9, 12}));
    clickBar(*page, QStringLiteral("拒绝"));
    // Rejecting "#++d" removes the whole line along with the line end before it. No marker
    // follows, so the search goes round to the one skipped earlier, at 2.
    EXPECT_EQ(text(*page), QStringLiteral("a\n#--b\nc"));
    EXPECT_EQ(selection(*page), (TextSelection{2, 5}));

    // Back: the last step is undone and a marker is selected again.
    clickBar(*page, QStringLiteral("回退"));
    EXPECT_EQ(text(*page), QStringLiteral("a\n#--b\nc\n#++d"));
    // Two markers are in the text again and either may be the selected one, so only the length and
    // the leading "#" are checked.
    EXPECT_EQ(selection(*page).end() - selection(*page).start(), 3);
    EXPECT_TRUE(text(*page).mid(selection(*page).start(), 3).startsWith(QStringLiteral("#")));

    // Closing with markers left asks; "取消" keeps merge mode.
    clickBar(*page, QStringLiteral("关闭"));
    auto *question = ToolsPageEnv::dialog<EditorConfirmDialog>(*page);
    ASSERT_NE(question, nullptr);
    for (QPushButton *b : question->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("取消"))
            b->click();
    settle();
    EXPECT_TRUE(page->controller()->mergeMode.get());

    // Two markers are left for three taps. Which answer meets which marker is left open, so the
    // checks are that no marker remains, that the end is announced and that merge mode stays on
    // until it is closed.
    clickBar(*page, QStringLiteral("拒绝"));
    clickBar(*page, QStringLiteral("接受"));
    clickBar(*page, QStringLiteral("接受"));
    EXPECT_EQ(ToolsPageEnv::lastToast(*page), QStringLiteral("合并完成|所有冲突标记已处理完毕"));
    EXPECT_FALSE(text(*page).contains(QStringLiteral("#++")));
    EXPECT_FALSE(text(*page).contains(QStringLiteral("#--")));
    EXPECT_TRUE(page->controller()->mergeMode.get());
    const QString merged = text(*page);

    // Nothing left: "关闭" closes at once and the merged text is stored.
    clickBar(*page, QStringLiteral("关闭"));
    EXPECT_EQ(ToolsPageEnv::dialog<EditorConfirmDialog>(*page), nullptr);
    EXPECT_FALSE(page->controller()->mergeMode.get());
    // Storing runs apart from the tap; reading the note before the writes are done could still
    // give the old content.
    awaitFuture(page->controller()->whenWritesDone());
    const Note stored = awaitFuture(env.database->getNote(page->controller()->note()->id)).value();
    EXPECT_EQ(stored.content, merged);
}

TEST_F(ToolsPanelPageTest, ClosingMergeWithMarkersLeftKeepsWhatWasMerged)
{
    auto page = env.open(QStringLiteral("#++a\n#--b"));
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("合并")));
    clickBar(*page, QStringLiteral("接受"));
    clickBar(*page, QStringLiteral("关闭"));
    auto *question = ToolsPageEnv::dialog<EditorConfirmDialog>(*page);
    ASSERT_NE(question, nullptr);
    for (QPushButton *b : question->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("确定"))
            b->click();
    settle();
    EXPECT_FALSE(page->controller()->mergeMode.get());
    // Confirming ends merge mode without touching the marker that is left: "#++a" stays accepted
    // as "a", "#--b" stays as it is, and that text is what gets stored.
    EXPECT_EQ(text(*page), QStringLiteral("a\n#--b"));
    awaitFuture(page->controller()->whenWritesDone());
    EXPECT_EQ(awaitFuture(env.database->getNote(page->controller()->note()->id)).value().content, QStringLiteral("a\n#--b"));
}

TEST_F(ToolsPanelPageTest, PasteKeyTakesAnImageThenFileUrlsThenText)
{
    auto page = env.open(QString());
    EditorTextField *field = page->editorField();
    // The link names a folder of two numbers joined by "_" and a file of 16 hex digits; a line end
    // follows the link.
    const QRegularExpression imageLink(QStringLiteral("^!\\[image\\.png\\]\\(attachment/\\d+_\\d+/[0-9a-f]{16}\\.png\\)\n$"));

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text(*page).isEmpty(); }, 5000));
    EXPECT_TRUE(imageLink.match(text(*page)).hasMatch()) << text(*page).toStdString();
    // Takes what follows "(" and cuts the last two characters, ")" and the line end, which leaves
    // the bare link.
    const QString link = text(*page).mid(text(*page).indexOf(u'(') + 1).chopped(2);
    const std::optional<QString> stored = env.storage->attachmentFileForLink(link);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(QImage(*stored).isNull());

    // Local files: linked by their extension; a directory among them is left out.
    const QString doc = env.dir.filePath(QStringLiteral("doc [1].txt"));
    {
        // The inner block closes the file, so its bytes are written out before the paste reads it.
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    auto *mime = new QMimeData;
    // A directory, a file and a web address are offered together, and the pattern below allows
    // exactly one link, the one for the file. The brackets in its name have to be escaped, or they
    // would end the link text early.
    mime->setUrls({QUrl::fromLocalFile(env.dir.path()), QUrl::fromLocalFile(doc), QUrl(QStringLiteral("https://x.example/a.png"))});
    QGuiApplication::clipboard()->setMimeData(mime);
    // Empties the note again, because the wait below ends as soon as there is text.
    page->controller()->setValue(EditorValue{QString(), TextSelection::collapsed(0), TextRange::empty()});
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text(*page).isEmpty(); }, 5000));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[doc \\\\\\[1\\\\\\]\\.txt\\]\\(attachment/\\d+_\\d+/[0-9a-f]{16}\\.txt\\)\n$"))
                    .match(text(*page))
                    .hasMatch())
        << text(*page).toStdString();

    // Text: line ends made plain, over the selection.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\r\ny"));
    page->controller()->setValue(EditorValue{QStringLiteral("a-b"), TextSelection{1, 2}, TextRange::empty()});
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("粘贴")));
    // The pasted text replaces the selected "-" and its "\r\n" becomes "\n".
    EXPECT_EQ(text(*page), QStringLiteral("ax\nyb"));
}

TEST_F(ToolsPanelPageTest, PickedFileIsStoredUnderItsContentAddressAndLinked)
{
    auto page = env.open(QStringLiteral("x"));
    const QString file = env.dir.filePath(QStringLiteral("report.PDF"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 body");
    }
    ToolsPageEnv::select(*page, 1, 1);
    ToolsPageEnv::tap(*page, tileIndex(QStringLiteral("附件")));
    QFileDialog *picker = nullptr;
    // The dialog appears some time after the tap, so the condition looks it up anew on each try
    // and keeps the pointer for the steps below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = page->window()->findChild<QFileDialog *>()) && picker->isVisible(); }, 5000));
    EXPECT_EQ(picker->fileMode(), QFileDialog::ExistingFiles);
    // Typed into the dialog's name field as a person would.
    auto *name = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->selectedFiles() == QStringList{file}; }, 5000))
        << picker->selectedFiles().join(u',').toStdString();
    // QFileDialog overrides accept() as protected while QDialog has it public. The cast makes it
    // callable, and as it is virtual, QFileDialog's version still runs.
    static_cast<QDialog *>(picker)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(*page).size() > 1; }, 5000)) << ToolsPageEnv::lastToast(*page).toStdString();
    // The stored name comes from the file's bytes, with the extension in lower case, while the
    // link text keeps "report.PDF" as it was picked.
    const QString expectedName = md5Prefix16(QByteArray("%PDF-1.4 body")) + QStringLiteral(".pdf");
    const QRegularExpression link(QStringLiteral("^x\\[report\\.PDF\\]\\((attachment/\\d+_\\d+/") + expectedName +
                                  QStringLiteral(")\\)\n$"));
    const QRegularExpressionMatch match = link.match(text(*page));
    ASSERT_TRUE(match.hasMatch()) << text(*page).toStdString();
    // The first group of the pattern is the link without its brackets; it is resolved back to a
    // file to compare the bytes.
    const std::optional<QString> stored = env.storage->attachmentFileForLink(match.captured(1));
    ASSERT_TRUE(stored);
    QFile in(*stored);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("%PDF-1.4 body"));
    awaitFuture(page->controller()->whenWritesDone());
    EXPECT_EQ(awaitFuture(env.database->getNote(page->controller()->note()->id)).value().content, text(*page));
}

} // namespace

// In the narrow layout the tools drawer is made only when it opens; the bar's search works
// before that.
TEST_F(ToolsPanelPageTest, NarrowSearchBeforeTheToolsDrawerWasOpened)
{
    auto page = env.open(QStringLiteral("foo bar\nfoo"), QSize(600, 800));
    ASSERT_FALSE(page->isWide());
    // Fixes the starting point: the drawer's panel does not exist at the time the search is
    // started from the bar.
    EXPECT_EQ(ToolsPageEnv::panel(*page, true), nullptr);
    clickBar(*page, QStringLiteral("搜索"));
    auto *dialog = ToolsPageEnv::dialog<InNoteSearchDialog>(*page);
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(QStringLiteral("foo"));
    dialog->submit();
    settle();
    EXPECT_TRUE(page->controller()->searchOn.get());
}
