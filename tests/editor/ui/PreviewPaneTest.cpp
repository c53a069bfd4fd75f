/*
 * Renders Markdown texts into a preview pane and checks the result as the pane reports it: block
 * line ranges, the boxes of each laid-out block, signals after clicks, and painted pixels. The
 * harness keeps one render cache and one pane for a whole test, so showing a second text acts like
 * an edit and reveals which items and text layouts are reused. Clicks are aimed by adding a box's
 * place in its block to the block's place in the viewport. Files, images and the links to them
 * stay inside a temporary directory that goes with the harness.
 */
#include "core/ui/Toast.h"
#include "editor/preview/AttachmentImageResolver.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/preview/SearchHighlighter.h"
#include "editor/ui/PreviewBlockLayout.h"
#include "editor/ui/PreviewPane.h"
#include "editor/ui/PreviewTextLayoutCache.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A storage root in a temporary directory with its attachment directory, and a pane that shows
// renders of texts with a resolver confined to that directory.
class PreviewPaneHarness
{
public:
    explicit PreviewPaneHarness(QSize size = QSize(600, 800))
    {
        // Creates the parent directory too. QImage::save() makes no directories, so addImage()
        // depends on this.
        QDir(dir.path()).mkpath(QStringLiteral("attachment/3_5"));
        const QString root = dir.path();
        // The lambda copies the root path and turns a link into a path below it, without looking
        // at ".." parts. Confining the result is left to the resolver, which gets the attachment
        // directory as its second argument.
        resolver = std::make_shared<AttachmentImageResolver>(
            [root](const QString &link) -> std::optional<QString> { return root + u'/' + link; },
            dir.filePath(QStringLiteral("attachment")));
        // Set before the first show(), so that the first blocks are already laid out with it.
        pane.setImageResolver(resolver);
        pane.resize(size);
        pane.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }

    // Writes an image of the given size under attachment/3_5; returns its link path.
    QString addImage(const QString &name, QSize size, QColor colour = QColor(0x33, 0x99, 0xCC))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("attachment/3_5/") + name)));
        return QStringLiteral("attachment/3_5/") + name;
    }

    // Renders the text and hands it to the pane. The cache is kept between calls, so calling this
    // twice compares two states of one note. currentHit is the zero-based number of the
    // highlighted hit, with -1 for none.
    PreviewRenderResult show(const QString &text, const QStringList &keywords = {}, int currentHit = -1)
    {
        PreviewRenderResult result =
            renderPreview(text, cache, buildPreviewConfig(previewTextStyle(QString(), 16)), QStringLiteral("test"),
                          keywords, currentHit);
        pane.setBlocks(result.blocks, result.highlighter, result.blocksWithHits);
        return result;
    }

    // Boxes of a laid-out block, in coordinates relative to its item. The list is empty when the
    // block has no item or no layout, as for one far from the viewport.
    QList<PreviewBoxInfo> boxes(int block) const
    {
        const PreviewPaneItem *item = pane.itemAt(block);
        return item && item->layout() ? item->layout()->boxes() : QList<PreviewBoxInfo>();
    }

    // Texts of the boxes of one kind, in layout order. Boxes without text give empty strings, so
    // the size of the result is also the number of such boxes.
    static QStringList texts(const QList<PreviewBoxInfo> &boxes, PreviewBoxKind kind)
    {
        QStringList out;
        for (const PreviewBoxInfo &b : boxes) {
            if (b.kind == kind)
                out.append(b.text);
        }
        return out;
    }

    // Declared first and so destroyed last: the pane and the resolver are gone before the
    // directory is removed.
    QTemporaryDir dir;
    std::shared_ptr<AttachmentImageResolver> resolver;
    PreviewRenderCache cache;
    PreviewPane pane;
};

// Records the URLs the system would be asked to open.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Has to be a slot, because QDesktopServices finds the handler by the name "open" through the
    // meta-object.
    void open(const QUrl &url) { opened.append(url); }
};

// One block of each kind the test looks at. The numbers at the right are zero-based line numbers
// and match the ranges expected below; the blank lines between blocks belong to none of them.
const QString kNote = QStringLiteral(
    "# Title\n"                                   // 0
    "\n"                                          // 1
    "Intro *em* and <b onclick=\"x\">raw</b>\n"  // 2
    "\n"                                          // 3
    "5. five\n"                                   // 4
    "6. six\n"                                    // 5
    "   - inner\n"                                // 6
    "\n"                                          // 7
    "| A | B |\n"                                 // 8
    "|---|--:|\n"                                 // 9
    "| 1 | 2 |\n"                                 // 10
    "\n"                                          // 11
    "```cpp\n"                                    // 12
    "int a;\n"                                    // 13
    "int b;\n"                                    // 14
    "return a;\n"                                 // 15
    "```\n"                                       // 16
    "\n"                                          // 17
    "![pic](attachment/3_5/pic.png)\n"            // 18
    "\n"                                          // 19
    "![web](https://example.com/x.png) ![up](attachment/../secret.png)\n"  // 20
    "\n"                                          // 21
    "<div onclick=\"x\">html <script>block</script></div>");  // 22

TEST(PreviewPane, RendersNoteBlocksWithTheirLines)
{
    PreviewPaneHarness h;
    // Four times as wide as high and wider than the 600-pixel pane, so it has to be scaled down.
    h.addImage(QStringLiteral("pic.png"), QSize(1200, 300));
    // A file beside the attachment directory must never be read.
    QImage secret(10, 10, QImage::Format_RGB32);
    secret.fill(Qt::red);
    ASSERT_TRUE(secret.save(h.dir.filePath(QStringLiteral("attachment/secret.png"))));
    // The link attachment/../secret.png leads to this file. It exists and is a valid image, so an
    // empty result below cannot come from a missing file.
    ASSERT_TRUE(secret.save(h.dir.filePath(QStringLiteral("secret.png"))));

    h.show(kNote);
    ASSERT_EQ(h.pane.blockCount(), 8);
    // The fence lines count as part of the code block, which is why it runs from 12 to 16 and not
    // from 13 to 15.
    const QList<PreviewLineRange> expected = {{0, 0},   {2, 2},   {4, 6},   {8, 10},
                                              {12, 16}, {18, 18}, {20, 20}, {22, 22}};
    EXPECT_EQ(h.pane.blockLines(), expected);
    EXPECT_EQ(h.pane.builtItemCount(), 8);

    EXPECT_EQ(h.texts(h.boxes(0), PreviewBoxKind::Text), QStringList{QStringLiteral("Title")});
    // Raw HTML shows as the text it is.
    EXPECT_EQ(h.texts(h.boxes(1), PreviewBoxKind::Text),
              QStringList{QStringLiteral("Intro em and <b onclick=\"x\">raw</b>")});
    EXPECT_EQ(h.texts(h.boxes(7), PreviewBoxKind::Text),
              QStringList{QStringLiteral("<div onclick=\"x\">html <script>block</script></div>")});

    // Ordered items numbered from the list's start, the nested list with an outlined circle.
    const QList<PreviewBoxInfo> list = h.boxes(2);
    QStringList numbers = h.texts(list, PreviewBoxKind::Marker);
    // The marker of the nested bullet has no text, since it is drawn as a shape; removing the
    // empty strings leaves the numbers.
    numbers.removeAll(QString());
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("5."), QStringLiteral("6.")}));
    int circles = 0;
    for (const PreviewBoxInfo &b : list) {
        if (b.kind == PreviewBoxKind::Marker && b.text.isEmpty()) {
            ++circles;
            EXPECT_FALSE(b.filled);
        }
    }
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(h.texts(list, PreviewBoxKind::Text),
              (QStringList{QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("inner")}));

    EXPECT_EQ(h.texts(h.boxes(3), PreviewBoxKind::Text),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("2")}));

    const QList<PreviewBoxInfo> code = h.boxes(4);
    // Line numbers count from 1 within the code block, whatever line of the note it starts on.
    EXPECT_EQ(h.texts(code, PreviewBoxKind::LineNumber),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(h.texts(code, PreviewBoxKind::CodeLine),
              (QStringList{QStringLiteral("int a;"), QStringLiteral("int b;"), QStringLiteral("return a;")}));
    // The copy button's box carries the code it will copy, without the fences and without a final
    // line break.
    EXPECT_EQ(h.texts(code, PreviewBoxKind::CopyButton), QStringList{QStringLiteral("int a;\nint b;\nreturn a;")});

    // The image fits the pane's width and was decoded no wider than that.
    const QList<PreviewBoxInfo> image = h.boxes(5);
    ASSERT_EQ(h.texts(image, PreviewBoxKind::Image).size(), 1);
    for (const PreviewBoxInfo &b : image) {
        if (b.kind != PreviewBoxKind::Image)
            continue;
        // Both sides are made canonical, because the temporary directory may be reached through a
        // symbolic link and the plain paths could then differ.
        EXPECT_EQ(QFileInfo(b.text).canonicalFilePath(),
                  QFileInfo(h.dir.filePath(QStringLiteral("attachment/3_5/pic.png"))).canonicalFilePath());
        // The inset is taken off at both sides. The height follows from the 1200 by 300 image: a
        // quarter of the width.
        const double width = h.pane.viewport()->width() - 2 * PreviewPane::inset;
        EXPECT_NEAR(b.rect.width(), width, 1.0);
        EXPECT_NEAR(b.rect.height(), width / 4, 1.0);
    }
    // Web images and paths leaving the attachment directory show nothing.
    EXPECT_TRUE(h.texts(h.boxes(6), PreviewBoxKind::Image).isEmpty());
    const PreviewPaneItem *web = h.pane.itemAt(6);
    ASSERT_TRUE(web && web->layout());
    // The block still exists and keeps its line range, but it takes up no visible height.
    EXPECT_LE(web->layout()->height(), 1.0);
}

TEST(PreviewPane, BuildsOnlyBlocksNearTheViewport)
{
    PreviewPaneHarness h(QSize(500, 400));
    QStringList paragraphs;
    for (int i = 0; i < 600; ++i)
        paragraphs.append(QStringLiteral("Paragraph %1 with some words to wrap over the line.").arg(i));
    h.show(paragraphs.join(QStringLiteral("\n\n")));
    ASSERT_EQ(h.pane.blockCount(), 600);
    const int built = h.pane.builtItemCount();
    // Wide bounds on purpose: the exact count depends on font metrics. They show that more than a
    // handful and far fewer than all 600 blocks were built.
    EXPECT_GT(built, 10);
    EXPECT_LT(built, 200);
    EXPECT_TRUE(h.pane.itemAt(0) && h.pane.itemAt(0)->layout());
    // A block out of range may have no item at all or an item without a layout; both pass.
    EXPECT_FALSE(h.pane.itemAt(599) && h.pane.itemAt(599)->layout());

    h.pane.jumpToItem(500);
    // The jump has to land exactly although the blocks before number 500 have not all been laid
    // out.
    EXPECT_NEAR(h.pane.itemRect(500).top(), 0, 1.0);
    EXPECT_TRUE(h.pane.itemAt(500) && h.pane.itemAt(500)->layout());
    // Far away items are let go; nearby ones stay within the build margin.
    EXPECT_FALSE(h.pane.itemAt(0));
    EXPECT_LT(h.pane.builtItemCount(), 400);
    // An offset far beyond the end is limited to the last position, where the last block ends one
    // inset above the viewport's lower edge.
    h.pane.setScrollOffset(1e9);
    EXPECT_TRUE(h.pane.itemAt(599) && h.pane.itemAt(599)->layout());
    EXPECT_NEAR(h.pane.itemRect(599).bottom() + PreviewPane::inset, h.pane.viewportHeight(), 1.0);
}

TEST(PreviewPane, UnchangedBlocksKeepTheirItems)
{
    PreviewPaneHarness h;
    const QString before = QStringLiteral("# One\n\nalpha\n\nbeta\n\n```\ncode\n```");
    h.show(before);
    ASSERT_EQ(h.pane.blockCount(), 4);
    // The addresses are kept to compare identity later: an equal pointer means that the pane
    // reused the item.
    QList<PreviewPaneItem *> items;
    for (int i = 0; i < 4; ++i)
        items.append(h.pane.itemAt(i));

    h.show(QStringLiteral("# One\n\nalpha changed\n\nbeta\n\n```\ncode\n```"));
    // The first render started with an empty cache and had to miss, so a count of 1 covers the
    // second render alone: the changed paragraph.
    EXPECT_EQ(h.cache.misses, 1);
    EXPECT_EQ(h.pane.itemAt(0), items[0]);
    EXPECT_NE(h.pane.itemAt(1), items[1]);
    EXPECT_EQ(h.pane.itemAt(2), items[2]);
    EXPECT_EQ(h.pane.itemAt(3), items[3]);
    // Keeping the item is not enough; it must not have been laid out a second time either.
    EXPECT_EQ(h.pane.itemAt(2)->layoutCount(), 1);

    // A different bottom spacing builds a new item for that block only.
    h.show(QStringLiteral("# One\n\nalpha changed\n\n\nbeta\n\n```\ncode\n```"));
    EXPECT_EQ(h.pane.itemAt(0), items[0]);
    EXPECT_NE(h.pane.itemAt(1), nullptr);
    EXPECT_EQ(h.pane.itemAt(2), items[2]);
    // Search renders bypass the cache: every item is new.
    h.show(before, {QStringLiteral("alpha")});
    EXPECT_NE(h.pane.itemAt(0), items[0]);
}

// A paragraph of many lines (no blank line between them, as in a conflict note) is laid out in
// pieces that end at its line ends; after an edit of one line only that line's piece is laid out
// again, and the pieces still show every line in order, search hits included.
TEST(PreviewPane, LongParagraphIsLaidOutAgainOnlyWhereItChanged)
{
    PreviewPaneHarness h(QSize(600, 800));
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines.append(QStringLiteral("line %1 of the long paragraph").arg(i, 4, 10, QLatin1Char('0')));
    h.show(lines.join(u'\n'));
    ASSERT_EQ(h.pane.blockCount(), 1);
    const QStringList pieces = PreviewPaneHarness::texts(h.boxes(0), PreviewBoxKind::Text);
    ASSERT_GT(pieces.size(), 10);
    for (const QString &piece : pieces) {
        // A piece may run past the nominal size to reach the end of a line, so the limit is looser
        // than pieceChars itself.
        EXPECT_LE(piece.size(), 4 * PreviewBlockLayout::pieceChars + 64);
        EXPECT_TRUE(piece.startsWith(QStringLiteral("line "))) << qPrintable(piece.left(40));
    }
    // A line break inside a paragraph shows as a space. The break between two pieces is in neither
    // of them, so joining with a space gives the whole text back.
    EXPECT_EQ(pieces.join(u' '), lines.join(u' '));
    const double height = h.pane.itemAt(0)->height();
    // This counter keeps growing over the pane's life, so the test compares differences.
    const int missesBefore = h.pane.textLayoutCache().misses();

    lines[1000] = QStringLiteral("line 1000 of the long paragraph, changed");
    h.show(lines.join(u'\n'));
    // The edited line's piece, and at most its neighbour when the piece's end moved.
    EXPECT_GE(h.pane.textLayoutCache().misses() - missesBefore, 1);
    EXPECT_LE(h.pane.textLayoutCache().misses() - missesBefore, 2);
    EXPECT_EQ(PreviewPaneHarness::texts(h.boxes(0), PreviewBoxKind::Text).join(u' '), lines.join(u' '));
    // The longer line may wrap once more, so the height may change a little, but not by a whole
    // piece.
    EXPECT_NEAR(h.pane.itemAt(0)->height(), height, 30);

    // Hits are found in every piece, with their own numbers.
    const PreviewRenderResult found = h.show(lines.join(u'\n'), {QStringLiteral("changed")}, 0);
    EXPECT_EQ(found.hitCount, 1);
    const PreviewPaneItem *item = h.pane.itemAt(0);
    ASSERT_TRUE(item && item->layout());
    EXPECT_TRUE(item->layout()->hitRect(0).has_value());
}

TEST(PreviewPane, TapsReportTheirBlockAndFraction)
{
    PreviewPaneHarness h;
    h.show(QStringLiteral("first\n\nsecond line one\nline two\nline three\nline four\n\nthird"));
    QSignalSpy taps(&h.pane, &PreviewPane::blockTapped);
    const QRectF block = h.pane.itemRect(1);
    // The point is cut to whole pixels, so the expected fraction is computed from it again below
    // instead of using 0.75.
    const QPoint at(int(block.left() + 20), int(block.top() + block.height() * 0.75));
    QTest::mouseClick(h.pane.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0][0].toInt(), 1);
    EXPECT_NEAR(taps[0][1].toDouble(), (at.y() - block.top()) / block.height(), 0.01);

    struct Case
    {
        const char *name;
        Qt::MouseButton button;
        int dragY;
        int expected;
    };
    // The two distances stand on either side of the limit between a tap and a drag.
    const Case cases[] = {
        {"18 pixels away still taps", Qt::LeftButton, 18, 1},
        {"19 pixels away is a drag", Qt::LeftButton, 19, 0},
        {"secondary button never taps", Qt::RightButton, 0, 0},
    };
    for (const Case &c : cases) {
        taps.clear();
        const QPoint down(int(block.left() + 30), int(block.top() + 4));
        // Press and release are sent separately so that the release can land lower than the press.
        QTest::mousePress(h.pane.viewport(), c.button, {}, down);
        QTest::mouseRelease(h.pane.viewport(), c.button, {}, down + QPoint(0, c.dragY));
        EXPECT_EQ(taps.size(), c.expected) << c.name;
    }
}

// The centre of the first piece of the given kind in a block, in viewport coordinates.
QPoint centreOf(PreviewPaneHarness &h, int block, PreviewBoxKind kind, const QString &text = QString())
{
    for (const PreviewBoxInfo &b : h.boxes(block)) {
        // An empty text matches the first box of the kind.
        if (b.kind == kind && (text.isEmpty() || b.text == text)) {
            const QRectF item = h.pane.itemRect(block);
            // Text pieces span the width: aim at their first characters.
            const QPointF at = kind == PreviewBoxKind::Text ? QPointF(b.rect.left() + 4, b.rect.center().y())
                                                            : b.rect.center();
            // Box rectangles are relative to their item, so the item's corner is added to get
            // viewport coordinates.
            return (at + item.topLeft()).toPoint();
        }
    }
    // Marks the test as failed but does not stop it: the caller goes on with the point (0, 0).
    ADD_FAILURE() << "no piece in block " << block;
    return {};
}

TEST(PreviewPane, CopyButtonPutsTheCodeOnTheClipboard)
{
    PreviewPaneHarness h;
    h.show(QStringLiteral("```\nline 1\n  line 2\nline 3\n```"));
    // A known text beforehand, so a click that copies nothing cannot pass because of what an
    // earlier test left there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QSignalSpy taps(&h.pane, &PreviewPane::blockTapped);
    QTest::mouseClick(h.pane.viewport(), Qt::LeftButton, {}, centreOf(h, 0, PreviewBoxKind::CopyButton));
    // The indentation of the second line has to survive the copy.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 1\n  line 2\nline 3"));
    // The toast is looked up from the top-level window, not from the pane.
    const QList<ToastWidget *> toasts = h.pane.window()->findChildren<ToastWidget *>();
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.last()->title(), QStringLiteral("已复制"));
    EXPECT_EQ(toasts.last()->message(), QStringLiteral("代码已复制"));
    // The tap on the block is reported as well.
    EXPECT_EQ(taps.size(), 1);
}

TEST(PreviewPane, OnlyWebAndMailLinksOpenOutside)
{
    PreviewPaneHarness h;
    UrlSink sink;
    // Handlers are set for the schemes that must stay inside as well. If the pane did pass such a
    // link on, the sink would record it and no program would be started.
    const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                 QStringLiteral("file"), QStringLiteral("javascript"), QStringLiteral("data")};
    for (const QString &s : schemes)
        QDesktopServices::setUrlHandler(s, &sink, "open");
    struct Case
    {
        QString markdown;
        bool opens;
    };
    const Case cases[] = {
        {QStringLiteral("[w](https://example.com/a?b=1)"), true},
        {QStringLiteral("[m](mailto:someone@example.com)"), true},
        {QStringLiteral("[f](file:///etc/passwd)"), false},
        {QStringLiteral("[j](javascript:alert(1))"), false},
        {QStringLiteral("[d](data:text/html,hi)"), false},
        {QStringLiteral("[a](attachment/3_5/doc.pdf)"), false},
    };
    for (const Case &c : cases) {
        sink.opened.clear();
        h.show(c.markdown);
        // Created anew for each case, so it counts the activations of this link alone.
        QSignalSpy inside(&h.pane, &PreviewPane::linkActivated);
        QTest::mouseClick(h.pane.viewport(), Qt::LeftButton, {}, centreOf(h, 0, PreviewBoxKind::Text));
        // The two counts are opposites: a link is either opened outside or reported by
        // linkActivated, not both and not neither. The attachment path has no scheme and takes the
        // second way.
        EXPECT_EQ(sink.opened.size(), c.opens ? 1 : 0) << c.markdown.toStdString();
        EXPECT_EQ(inside.size(), c.opens ? 0 : 1) << c.markdown.toStdString();
    }
    // The handlers are global to the process and point at the local sink, so they are removed
    // before it goes out of scope.
    for (const QString &s : schemes)
        QDesktopServices::unsetUrlHandler(s);
}

TEST(PreviewPane, ImageTapNamesTheFile)
{
    PreviewPaneHarness h;
    // addImage() runs while the text is being put together, so the file is on disk before the
    // render looks for it.
    h.show(QStringLiteral("![p](") + h.addImage(QStringLiteral("tap.png"), QSize(200, 100)) + u')');
    QSignalSpy images(&h.pane, &PreviewPane::imageActivated);
    QTest::mouseClick(h.pane.viewport(), Qt::LeftButton, {}, centreOf(h, 0, PreviewBoxKind::Image));
    ASSERT_EQ(images.size(), 1);
    // The signal gives the resolved file path, whose beginning is the temporary directory, so the
    // end is compared.
    EXPECT_TRUE(images[0][0].toString().endsWith(QStringLiteral("attachment/3_5/tap.png")));
}

TEST(PreviewPane, SearchHitsUseHitAndCurrentHitColours)
{
    PreviewPaneHarness h;
    // Hits are numbered from 0 in text order, so 1 makes the middle "key" the current one.
    const PreviewRenderResult r = h.show(QStringLiteral("xx key yy key zz key"), {QStringLiteral("key")}, 1);
    ASSERT_EQ(r.hitCount, 3);
    const PreviewPaneItem *item = h.pane.itemAt(0);
    ASSERT_TRUE(item && item->layout());
    // Reads the painted background of a hit. The viewport is grabbed again on each call, so a
    // colour change after setCurrentHit() is seen. The sample lies one pixel inside the hit's
    // corner, away from the strokes of the letters.
    const auto colourAt = [&](int hit) {
        const std::optional<QRectF> rect = item->layout()->hitRect(hit);
        EXPECT_TRUE(rect.has_value());
        const QImage shot = h.pane.viewport()->grab().toImage();
        const QPointF p = rect->topLeft() + h.pane.itemRect(0).topLeft() + QPointF(1, 1);
        return shot.pixelColor(p.toPoint());
    };
    const QColor amber = QColor::fromRgba(SearchHighlighter::currentHitColor);
    // Alpha 0x66 is 102 / 255 = 0.4, so blue becomes 0.4 * 59 + 0.6 * 255, about 177 or 0xB1;
    // green comes to 247 or 0xF7 in the same way.
    const QColor yellowOnWhite(0xFF, 0xF7, 0xB1);  // 0x66FFEB3B over white
    // Allows a small difference per channel for rounding in blending and in the grabbed image.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
               std::abs(a.blue() - b.blue()) < 12;
    };
    EXPECT_TRUE(near(colourAt(1), amber)) << colourAt(1).name().toStdString();
    EXPECT_TRUE(near(colourAt(0), yellowOnWhite)) << colourAt(0).name().toStdString();
    EXPECT_TRUE(near(colourAt(2), yellowOnWhite));

    // Moves the current hit without a new render: the pane repaints the old one in yellow and the
    // new one in amber.
    h.pane.setCurrentHit(2);
    EXPECT_TRUE(near(colourAt(2), amber));
    EXPECT_TRUE(near(colourAt(1), yellowOnWhite));
}

}  // namespace

#include "PreviewPaneTest.moc"
