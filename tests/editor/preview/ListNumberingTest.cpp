/*
 * Checks how list items get their numbers and which marker follows from them, first on a list
 * filled by hand, then on lists rendered from Markdown. A NumberedListNode gives each accepted
 * item an index, and buildListMarker turns index and depth into a number or a bullet. The index is
 * one less than the number shown: a list starting at 5 stores 4 and shows "5.". The last test
 * covers the sizes of the markers.
 */
#include "editor/preview/ListMarker.h"
#include "editor/preview/NumberedListNode.h"
#include "editor/preview/PreviewRenderer.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace {

PreviewNode item()
{
    PreviewNode n;
    n.kind = PreviewNodeKind::ListItem;
    return n;
}

// No value stands for a missing start attribute, which is a different case from one that holds no
// number. Both count from 1.
struct StartCase
{
    std::optional<QString> start;
    QStringList markers;
};

void PrintTo(const StartCase &c, std::ostream *out)
{
    *out << (c.start ? c.start->toStdString() : std::string("none"));
}

class ListStart : public testing::TestWithParam<StartCase>
{
};

TEST_P(ListStart, NumbersItemsFromTheStartAttribute)
{
    NumberedListNode list(true, GetParam().start);
    for (int i = 0; i < 3; ++i)
        list.accept(item());
    QStringList markers;
    for (const PreviewNode &child : list.node().children) {
        EXPECT_TRUE(child.ordered);
        // A start of "0" gives the first item the index -1, so the index has to stay signed.
        markers << buildListMarker(child.ordered, 0, child.index).text;
    }
    EXPECT_EQ(markers, GetParam().markers);
}

INSTANTIATE_TEST_SUITE_P(Table, ListStart,
                         testing::Values(StartCase{QStringLiteral("5"), {"5.", "6.", "7."}},
                                         StartCase{QStringLiteral("x"), {"1.", "2.", "3."}},
                                         StartCase{QStringLiteral("0"), {"0.", "1.", "2."}},
                                         StartCase{std::nullopt, {"1.", "2.", "3."}}),
                         [](const testing::TestParamInfo<StartCase> &info) {
                             return indexedTestName(info.index, info.param.start ? info.param.start->toStdString()
                                                                                 : std::string("none"));
                         });

TEST(NumberedListNode, OnlyListItemsTakeNumbers)
{
    // A start of 3 is stored as index 2. The paragraph keeps its place among the children but uses
    // up no number, so the item after it gets 3. Counting works the same in an unordered list.
    NumberedListNode list(false, QStringLiteral("3"));
    list.accept(item());
    PreviewNode other;
    other.kind = PreviewNodeKind::Paragraph;
    list.accept(other);
    list.accept(item());
    ASSERT_EQ(list.node().children.size(), 3u);
    EXPECT_EQ(list.node().children[0].index, 2);
    EXPECT_EQ(list.node().children[2].index, 3);
    EXPECT_FALSE(list.node().children[2].ordered);
    EXPECT_EQ(list.nextIndex(), 4);
}

TEST(ListNumbering, MarkdownListsNumberFromTheirFirstItem)
{
    PreviewRenderCache cache;
    const QList<PreviewBlock> blocks =
        renderMarkdownBlocks(QStringLiteral("5. a\n7. b\n1. c\n\n0. z\n\n- u\n  - v\n    - w"), cache,
                             buildPreviewConfig(previewTextStyle(QString(), 16)), QStringLiteral("k"));
    // "0. z" stands after a blank line and is a block of its own, with its own start.
    ASSERT_EQ(blocks.size(), 3);
    QStringList markers;
    for (const PreviewNode &child : blocks[0].view->children)
        markers << buildListMarker(true, child.depth, child.index).text;
    // Only the first number counts; the written 7 and 1 are ignored.
    EXPECT_EQ(markers, (QStringList{"5.", "6.", "7."}));
    EXPECT_EQ(buildListMarker(true, 0, blocks[1].view->children.at(0).index).text, QStringLiteral("0."));

    // Unordered: filled at the outer level, outlined one level down, filled again below.
    const PreviewNode &outer = blocks[2].view->children.at(0);
    // Child 0 of an item is its own text and child 1 the nested list, whose first item is then
    // taken.
    const PreviewNode &middle = outer.children.at(1).children.at(0);
    const PreviewNode &inner = middle.children.at(1).children.at(0);
    EXPECT_EQ(outer.depth, 0);
    EXPECT_EQ(middle.depth, 1);
    EXPECT_EQ(inner.depth, 2);
    EXPECT_TRUE(buildListMarker(false, outer.depth, outer.index).filled);
    EXPECT_FALSE(buildListMarker(false, middle.depth, middle.index).filled);
    EXPECT_TRUE(buildListMarker(false, inner.depth, inner.index).filled);
}

TEST(ListMarker, GeometryFollowsTheParagraphStyle)
{
    const ListMarker bullet = buildListMarker(false, 0, 0, 20.0, 1.5);
    EXPECT_DOUBLE_EQ(bullet.diameter, 6.4);
    EXPECT_DOUBLE_EQ(bullet.circleBoxWidth, 23.0);
    EXPECT_DOUBLE_EQ(bullet.spaceRight, 7.0);
    // 20 times the factor 1.5; without these arguments 16 and 1.6 apply, as checked below.
    EXPECT_DOUBLE_EQ(bullet.lineHeight, 30.0);
    // QColor keeps its channels as integers, so 0.87 does not come back exactly.
    EXPECT_NEAR(bullet.color.alphaF(), 0.87, 0.01);

    const ListMarker defaults = buildListMarker(true, 0, 9);
    EXPECT_EQ(defaults.text, QStringLiteral("10."));
    EXPECT_DOUBLE_EQ(defaults.lineHeight, 16 * 1.6);

    EXPECT_DOUBLE_EQ(listMarkerWidth(10), 28);
    EXPECT_DOUBLE_EQ(listMarkerWidth(20), 48);
    EXPECT_DOUBLE_EQ(listMarkerWidth(40), 72);
}

}  // namespace
