/*
 * Checks the band behind the caret's paragraph and the bars beside the text, mostly by asking the
 * two painters for their geometry and in one test by reading grabbed pixels. The tests set a text
 * and selection on a shown, focused field, let the event loop settle and then compare. Bars take
 * one of two shades by paragraph number, 0xFFD7D7D7 for even and 0xFFEBEBEB for odd, and some
 * tests use the colour to tell paragraphs apart. The last suite compares the field's own layout
 * queries with the EditorTextLayout versions at several scroll positions.
 */
#include "EditorUiFixture.h"

#include "editor/ui/EditorLineBandPainter.h"
#include "editor/ui/EditorLineBandStrip.h"
#include "editor/ui/EditorTextField.h"

#include <QImage>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// The expected colour is the given one with d added to red, green and blue, each kept within 0 to
// 255; alpha stays as it was.
struct ShadeCase
{
    QRgb color;
    int d;
    QRgb expected;
};

TEST(EditorLineBandPainterShade, ChannelsMoveAndClamp)
{
    // For 0xFF102030 and -20 the channels 16, 32 and 48 become -4, 12 and 28, and the first is
    // clamped: 00, 0C, 1C. For 0x80FAFBFC and 10 all three pass 255 and stop at FF, while alpha
    // stays 80.
    const ShadeCase cases[] = {
        {0xFFFFFFFFu, -10, 0xFFF5F5F5u},
        {0xFFFFFFFFu, -40, 0xFFD7D7D7u},
        {0xFFFFFFFFu, -20, 0xFFEBEBEBu},
        {0xFF102030u, -20, 0xFF000C1Cu},
        {0x80FAFBFCu, 10, 0x80FFFFFFu},
    };
    for (const ShadeCase &c : cases) {
        const QColor shaded = EditorLineBandPainter::shade(QColor::fromRgba(c.color), c.d);
        EXPECT_EQ(shaded.rgba(), c.expected) << std::hex << c.color << " " << std::dec << c.d;
    }
}

// Shows the field on white, 320 x 300, and gives it the focus.
bool showFocused(EditorTextField &field)
{
    field.resize(320, 300);
    // The colours expected in the tests below are white moved by the steps tried above: 255 - 10 =
    // 245 for the band, 255 - 40 = 215 (D7) and 255 - 20 = 235 (EB) for the bars.
    field.setBackgroundColor(Qt::white);
    field.show();
    // Focus is asked for only once the window is exposed. Failure is returned, not asserted, so
    // that both the fixture and a plain test can stop on it.
    if (!QTest::qWaitForWindowExposed(&field))
        return false;
    field.activateWindow();
    field.setFocus();
    return QTest::qWaitFor([&] { return field.hasFocus(); }, 2000);
}

// A field on white, shown and focused.
class EditorBandTest : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can count on the
    // focus.
    void SetUp() override { ASSERT_TRUE(showFocused(field)); }

    void show(const QString &text, TextSelection selection)
    {
        field.setValue({text, selection, {}});
        settle(10);
    }

    // The 0 is the vertical offset, so the band comes back in the same coordinates as the field's
    // line boxes.
    std::optional<QRectF> band()
    {
        return field.bandPainter().bandRect(QSizeF(field.viewport()->size()), 0, field.text(), field.selection(),
                                            field.hasFocus());
    }

    // The strip is a widget of its own, so the difference of the two y positions moves the lines
    // from viewport to strip coordinates.
    QList<EditorLineBandPainter::Bar> bars()
    {
        const EditorLineBandStrip *strip = field.barsStrip();
        return field.barsPainter().bars(QSizeF(strip->size()), field.viewport()->y() - strip->y(), field.text());
    }

    // Takes the count from Qt's own text layout, independent of the painters under test.
    int visualLines(int block)
    {
        const QTextBlock b = field.document()->findBlockByNumber(block);
        return b.layout()->lineCount();
    }

    EditorTextField field;
};

// The band shades exactly the caret's paragraph, and only while the field has the focus.
TEST_F(EditorBandTest, BandOnlyWithFocusAndCollapsedCaret)
{
    // Offsets 0 to 4 are "first" and 5 is its newline, so 6 is the empty second paragraph.
    show(QStringLiteral("first\n\nthird"), TextSelection::collapsed(6));
    const double lh = field.lineHeight();
    std::optional<QRectF> b = band();
    ASSERT_TRUE(b.has_value());
    EXPECT_NEAR(b->height(), lh, 0.01);
    // The second line: it starts where the first line's box ends.
    EXPECT_NEAR(b->top(), EditorLineBandPainter::lineBoxAtOffset(field, 0)->bottom, 0.01);
    EXPECT_EQ(b->width(), field.viewport()->width());

    // Painted: the band's colour behind the empty line is 245 in every channel.
    const QImage focused = field.viewport()->grab().toImage();
    // The line is empty, so no glyph can cover the pixel that is read.
    EXPECT_EQ(QColor(focused.pixel(60, int(b->center().y()))).rgb(), qRgb(245, 245, 245));

    // Three selected characters inside one line are enough to remove the band.
    show(field.text(), TextSelection{0, 3});
    EXPECT_FALSE(band().has_value());

    // The caret is collapsed again first, so that the lost focus is the only reason left for the
    // band to be missing.
    show(field.text(), TextSelection::collapsed(6));
    field.clearFocus();
    settle(10);
    EXPECT_FALSE(band().has_value());
    const QImage unfocused = field.viewport()->grab().toImage();
    // b still holds the earlier band, so this is the same spot that was 245 before.
    EXPECT_EQ(QColor(unfocused.pixel(60, int(b->center().y()))).rgb(), qRgb(255, 255, 255));
}

TEST_F(EditorBandTest, EmptyTextHasOneLineBandAndOneBar)
{
    // An empty text still counts as one paragraph, number 0, hence the even shade.
    show(QString(), TextSelection::collapsed(0));
    const std::optional<QRectF> b = band();
    ASSERT_TRUE(b.has_value());
    EXPECT_NEAR(b->height(), field.lineHeight(), 0.01);
    const auto list = bars();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].color.rgba(), 0xFFD7D7D7u);
}

// A wrapped paragraph is one band over all its visual lines and bars of one shade that join up;
// the next paragraph has the other shade.
TEST_F(EditorBandTest, WrappedParagraphGetsOneBandAndJoinedBars)
{
    const QString longPara = QStringLiteral("word ").repeated(40).trimmed();
    // Offset 5 lies near the start of the long paragraph, so a band around the caret's visual line
    // alone would fail the height check.
    show(longPara + QStringLiteral("\nshort"), TextSelection::collapsed(5));
    const int wrapped = visualLines(0);
    ASSERT_GE(wrapped, 3);
    const double lh = field.lineHeight();

    const std::optional<QRectF> b = band();
    ASSERT_TRUE(b.has_value());
    EXPECT_NEAR(b->height(), wrapped * lh, 1.0);
    EXPECT_EQ(EditorLineBandPainter::paragraphLineBoxes(field, 0, int(longPara.size())).size(), wrapped);

    const auto list = bars();
    // One bar for each visual line and one for "short". The extra bar also keeps list[i + 1] valid
    // in the loop, which thereby checks that the two paragraphs' bars join.
    ASSERT_EQ(list.size(), wrapped + 1);
    for (int i = 0; i < wrapped; ++i) {
        EXPECT_EQ(list[i].color.rgba(), 0xFFD7D7D7u) << i;
        EXPECT_DOUBLE_EQ(list[i].rect.bottom(), list[i + 1].rect.top()) << i;
        EXPECT_EQ(list[i].rect.width(), EditorLineBandPainter::barWidth);
    }
    EXPECT_EQ(list[wrapped].color.rgba(), 0xFFEBEBEBu);
}

// A field that counts the caret rectangles measured.
class CaretCountingField : public EditorTextField
{
public:
    // Overrides the virtual function, so calls made through the base type are counted too; the
    // result is passed on unchanged.
    std::optional<QRectF> caretRectAt(int offset) const override
    {
        ++caretRects;
        return EditorTextField::caretRectAt(offset);
    }
    // Mutable because the overridden function is const.
    mutable int caretRects = 0;
};

// One paragraph of thousands of visual lines, scrolled into its middle: the bars are exactly the
// visible lines of the whole paragraph's layout, the band spans the whole paragraph, and neither
// measures the caret once per line.
TEST(EditorBandLongParagraph, VisibleLinesOnlyAndWholeParagraphBand)
{
    CaretCountingField field;
    ASSERT_TRUE(showFocused(field));
    const QString para = QStringLiteral("word ").repeated(20000).trimmed();
    const QString text = QStringLiteral("head\n") + para + QStringLiteral("\ntail");
    // "head" and its newline take offsets 0 to 4. The paragraph has 20000 * 5 - 1 = 99999
    // characters, so paraEnd is 100004, the newline before "tail".
    const int paraStart = 5;
    const int paraEnd = paraStart + int(para.size());
    field.setValue({text, TextSelection::collapsed(paraStart + int(para.size()) / 2), {}});
    settle(20);
    const QList<EditorLineBox> all = field.paragraphLines(paraStart, paraEnd);
    ASSERT_GE(all.size(), 1000);
    const EditorLineBandStrip *strip = field.barsStrip();
    const double dy = field.viewport()->y() - strip->y();

    for (double fraction : {0.0, 0.5, 0.99}) {
        field.jumpTo(fraction * field.maxScrollExtent());
        settle(5);
        // Line boxes move with the scroll position, so they are read again after each jump.
        const QList<EditorLineBox> all2 = field.paragraphLines(paraStart, paraEnd);
        // Reset after the reference lines are read, so only the work of the two painters is
        // counted.
        field.caretRects = 0;
        const auto list = field.barsPainter().bars(QSizeF(strip->size()), dy, field.text());
        // Focus is passed as true instead of being read from the field, so the result does not
        // depend on the window staying active.
        const std::optional<QRectF> band =
            field.bandPainter().bandRect(QSizeF(field.viewport()->size()), 0, field.text(), field.selection(), true);
        // The limit covers bars and band together, against a paragraph of at least 1000 lines.
        EXPECT_LE(field.caretRects, 4) << fraction;

        // The bars of the paragraph's own lines that reach into the strip.
        QList<double> expectedTops;
        for (const EditorLineBox &box : all2) {
            // Both comparisons are strict: a line that merely touches an edge of the strip needs
            // no bar.
            if (box.top + dy < strip->height() && box.bottom + dy > 0)
                expectedTops.append(box.top + dy);
        }
        QList<double> tops;
        for (const auto &bar : list) {
            // The long paragraph is number 1 and has the odd shade; "head" and "tail" are 0 and 2,
            // so the colour alone leaves them out.
            if (bar.color.rgba() == 0xFFEBEBEBu)
                tops.append(bar.rect.top());
        }
        ASSERT_FALSE(expectedTops.isEmpty()) << fraction;
        EXPECT_EQ(tops, expectedTops) << fraction;
        EXPECT_LE(list.size(), strip->height() / field.lineHeight() + 3) << fraction;

        ASSERT_TRUE(band.has_value()) << fraction;
        // The band is not cut to the viewport: its top may lie far above and its bottom far below
        // what is visible.
        EXPECT_NEAR(band->top(), all2.first().top, 0.01) << fraction;
        EXPECT_NEAR(band->bottom(), all2.last().bottom, 0.01) << fraction;
    }

    // The extent of part of the paragraph is that of its own lines.
    const int cases[][2] = {{paraStart, paraStart + 1}, {paraStart + 333, paraStart + 9000}, {paraEnd - 1, paraEnd},
                            {paraStart + 4, paraEnd}};
    for (const auto &c : cases) {
        const QList<EditorLineBox> lines = field.paragraphLines(c[0], c[1]);
        const std::optional<EditorLineBox> extent = field.paragraphExtent(c[0], c[1]);
        ASSERT_TRUE(extent.has_value()) << c[0];
        EXPECT_DOUBLE_EQ(extent->top, lines.first().top) << c[0];
        EXPECT_DOUBLE_EQ(extent->bottom, lines.last().bottom) << c[0];
    }
}

// The first visible paragraph keeps the shade of its place in the text when the field scrolls.
TEST_F(EditorBandTest, BarShadeFollowsParagraphParityWhenScrolled)
{
    QStringList paragraphs;
    for (int i = 0; i < 200; ++i)
        paragraphs.append(QStringLiteral("paragraph %1").arg(i));
    show(paragraphs.join(u'\n'), TextSelection::collapsed(0));
    for (int step : {0, 1, 7, 40}) {
        // The extra 3 puts the top edge inside a line, away from the boundary between two bars.
        field.jumpTo(step * field.lineHeight() + 3);
        settle(5);
        // The block number gives the expected shade: with block 7 on top, 7 % 2 is 1 and the bar
        // must be EB.
        const int top = field.document()->findBlock(field.firstVisibleOffset()).blockNumber();
        const auto list = bars();
        ASSERT_FALSE(list.isEmpty());
        // The bar that covers the strip's top edge.
        const double stripTop = field.viewport()->y() - field.barsStrip()->y();
        const auto covering = std::find_if(list.begin(), list.end(), [&](const auto &bar) {
            // Probes one pixel below the edge. The top is inclusive and the bottom, apart from
            // equality, is not, so bars that join don't both match.
            return bar.rect.top() <= stripTop + 1 && bar.rect.bottom() > stripTop + 1;
        });
        ASSERT_NE(covering, list.end()) << step;
        EXPECT_EQ(covering->color.rgba(), top % 2 == 0 ? 0xFFD7D7D7u : 0xFFEBEBEBu) << step << " block " << top;
        // Paragraphs far below the viewport are not walked.
        EXPECT_LT(list.size(), 40);
    }
}

struct LayoutCase
{
    const char *name;
    QString text;
};

// googletest finds this by argument-dependent lookup and prints the name for a parameter, so it
// must stay in the namespace of LayoutCase.
void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.name;
}

// EditorBandTest already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EditorFieldLayoutTest : public EditorBandTest, public ::testing::WithParamInterface<LayoutCase>
{
};

// The field reads visual lines from the document's line layout; it answers what measuring caret
// rectangles one offset at a time answers, scrolled or not.
TEST_P(EditorFieldLayoutTest, LinesAsTheCaretRectanglesGiveThem)
{
    show(GetParam().text, TextSelection::collapsed(0));
    const QString &text = field.text();
    const double lh = field.lineHeight();
    // The second position starts inside a line; the last lies far beyond the length of the texts,
    // to reach for their end.
    for (double scroll : {0.0, 3 * lh + 5, 1e9}) {
        field.jumpTo(scroll);
        settle(5);
        int start = 0;
        // Walks the paragraphs between newlines: "one\n\ntwo" gives 0 to 3, 4 to 4 and 5 to 8. An
        // empty text, or the empty paragraph after a final newline, still gets its own pass before
        // the loop ends.
        while (true) {
            int end = int(text.indexOf(u'\n', start));
            if (end < 0)
                end = int(text.size());
            // The qualified call bypasses virtual dispatch and runs the EditorTextLayout version
            // on the same field, as the reference.
            EXPECT_EQ(field.paragraphLines(start, end), field.EditorTextLayout::paragraphLines(start, end))
                << "paragraph at " << start << " scroll " << field.scrollOffset();
            if (end >= text.size())
                break;
            start = end + 1;
        }
        // Runs from far above the text to far below it, with values on line boundaries and inside
        // lines.
        for (double y : {-1e6, -3 * lh, -1.0, 0.0, 0.5 * lh, 2 * lh + 1, 7.25 * lh, 1e6}) {
            EXPECT_EQ(field.firstOffsetWithTopAtLeast(y), field.EditorTextLayout::firstOffsetWithTopAtLeast(y))
                << "y " << y << " scroll " << field.scrollOffset();
        }
        // Qt's own hit test at the viewport's top left corner serves as a second reference.
        EXPECT_EQ(field.firstVisibleOffset(), field.cursorForPosition(QPoint(0, 0)).position())
            << "scroll " << field.scrollOffset();
    }
}

// The walk in the test splits at '\n' only, so the carriage returns and the U+2028 in one of these
// texts stay inside a paragraph.
INSTANTIATE_TEST_SUITE_P(
    Texts, EditorFieldLayoutTest,
    ::testing::Values(
        LayoutCase{"Empty", QString()},
        LayoutCase{"ShortLinesAndBlanks", QStringLiteral("one\n\ntwo\n\n\nthree\n")},
        LayoutCase{"WrappedParagraphs", QString(QStringLiteral("word ").repeated(60) + QStringLiteral("\nshort\n")).repeated(8)},
        LayoutCase{"ChineseWrapped", QStringLiteral("中文段落的文字很长").repeated(30) + QStringLiteral("\n第二段")},
        LayoutCase{"CarriageReturnsAndSeparators",
                   QStringLiteral("a\r\nb\rc") + QChar(0x2028) + QStringLiteral("d\n") + QStringLiteral("long ").repeated(50)},
        LayoutCase{"ManyLines", [] {
                       QStringList lines;
                       for (int i = 0; i < 300; ++i)
                           lines.append(i % 7 == 0 ? QString() : QStringLiteral("line %1 ").arg(i).repeated(1 + i % 5));
                       return lines.join(u'\n');
                   }()}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

} // namespace
