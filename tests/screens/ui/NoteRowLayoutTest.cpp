/*
 * Checks the row layout as a pure computation: title, tags, width and two fonts go in, positioned
 * pieces come out, with no widget or database involved. The tests look at line count, cut titles
 * and hidden tags, and most pass the result to one shared geometry check. Expectations are kept
 * relative to the measured fonts, so they hold no exact pixel positions.
 */
#include "screens/ui/NoteRowLayout.h"

#include "core/ui/AppStyle.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// Built from the theme's text styles, so the layout is measured with the app's own title font;
// chipFont() does the same for the chips.
QFont titleFont()
{
    return appFont(currentAppTheme().style(TextRole::TitleMedium));
}

QFont chipFont()
{
    return appFont(currentAppTheme().style(TextRole::LabelSmall));
}

// Every piece lies inside the content box and no two pieces overlap.
void expectInsideAndApart(const NoteRowLayout &layout, double width)
{
    // The height comes from the fonts alone, not from the title or tags, so every layout is held
    // to the same box.
    const double height = NoteRowLayout::contentHeight(titleFont(), chipFont());
    for (int i = 0; i < layout.pieces.size(); ++i) {
        const QRectF r = layout.pieces[i].rect;
        EXPECT_GE(r.left(), 0) << layout.pieces[i].text.toStdString();
        EXPECT_LE(r.right(), width + 0.5) << layout.pieces[i].text.toStdString();
        EXPECT_LE(r.bottom(), height + 0.5) << layout.pieces[i].text.toStdString();
        // Starting at i + 1 compares each pair once and no piece with itself.
        for (int j = i + 1; j < layout.pieces.size(); ++j) {
            // Shrinking both by half a pixel per side forgives rounding: spans 0 to 10 and 9.5 to
            // 20 become 0.5 to 9.5 and 10 to 19.5, which no longer meet.
            const QRectF a = layout.pieces[i].rect.adjusted(0.5, 0.5, -0.5, -0.5);
            const QRectF b = layout.pieces[j].rect.adjusted(0.5, 0.5, -0.5, -0.5);
            EXPECT_FALSE(a.intersects(b)) << layout.pieces[i].text.toStdString() << " / " << layout.pieces[j].text.toStdString();
        }
    }
}

} // namespace

TEST(NoteRowLayout, ShortTitleWithChipsOnOneLine)
{
    const NoteRowLayout layout = NoteRowLayout::compute(QStringLiteral("周报"), {QStringLiteral("工作"), QStringLiteral("2024")},
                                                        600, titleFont(), chipFont());
    EXPECT_EQ(layout.lineCount, 1);
    EXPECT_EQ(layout.titleLines(), QStringList{QStringLiteral("周报")});
    EXPECT_EQ(layout.chipTexts(), (QStringList{QStringLiteral("工作"), QStringLiteral("2024")}));
    EXPECT_EQ(layout.hiddenTags, 0);
    EXPECT_FALSE(layout.titleCut);
    expectInsideAndApart(layout, 600);
}

// The title has 200 characters, far more than two lines of 360 hold. It must be cut early enough
// to leave room for at least the first chip.
TEST(NoteRowLayout, LongTitleTakesTwoLinesWithEllipsisAndKeepsAChip)
{
    const QString title = QString(QStringLiteral("很长的标题")).repeated(40);
    const double width = 360;
    const NoteRowLayout layout = NoteRowLayout::compute(title, {QStringLiteral("工作"), QStringLiteral("读书")}, width,
                                                        titleFont(), chipFont());
    ASSERT_EQ(layout.titleLines().size(), 2);
    EXPECT_TRUE(layout.titleCut);
    EXPECT_TRUE(layout.titleLines()[1].endsWith(QChar(0x2026)));
    ASSERT_FALSE(layout.chipTexts().isEmpty());
    EXPECT_EQ(layout.chipTexts().first(), QStringLiteral("工作"));
    EXPECT_EQ(layout.lineCount, 2);
    expectInsideAndApart(layout, width);
}

// With 30 tags for two lines, the last chip becomes a "+N" summary of those left out.
TEST(NoteRowLayout, ChipsWrapToTheSecondLineThenSumUpTheRest)
{
    QStringList tags;
    for (int i = 0; i < 30; ++i)
        tags.append(QStringLiteral("标签") + QString::number(i));
    const double width = 300;
    const NoteRowLayout layout = NoteRowLayout::compute(QStringLiteral("短"), tags, width, titleFont(), chipFont());
    EXPECT_EQ(layout.lineCount, 2);
    const QStringList chips = layout.chipTexts();
    // At least one real tag and the summary chip.
    ASSERT_GE(chips.size(), 2);
    EXPECT_EQ(chips.first(), QStringLiteral("标签0"));
    EXPECT_EQ(chips.last(), QStringLiteral("+") + QString::number(layout.hiddenTags));
    // The summary is a chip but not a tag, hence the minus one: 6 chips with 25 hidden would give
    // 5 + 25 = 30.
    EXPECT_EQ(chips.size() - 1 + layout.hiddenTags, tags.size());
    expectInsideAndApart(layout, width);
}

// The placeholder title comes from the layout itself, so callers can pass an empty string.
TEST(NoteRowLayout, EmptyTitleReadsUntitled)
{
    const NoteRowLayout layout = NoteRowLayout::compute(QString(), {}, 400, titleFont(), chipFont());
    EXPECT_EQ(layout.titleLines(), QStringList{QStringLiteral("无标题")});
    EXPECT_EQ(layout.lineCount, 1);
}

// Goes down to widths where neither the title nor the long tag fits whole. What is shown may vary,
// but nothing may stick out or overlap.
TEST(NoteRowLayout, NarrowWidthsStayInsideTheBox)
{
    for (double width : {40.0, 90.0, 150.0, 220.0}) {
        const NoteRowLayout layout = NoteRowLayout::compute(QStringLiteral("A fairly long English title for a note"),
                                                            {QStringLiteral("一个相当长的标签名称"), QStringLiteral("b")},
                                                            width, titleFont(), chipFont());
        EXPECT_LE(layout.titleLines().size(), 2);
        expectInsideAndApart(layout, width);
    }
}
