/*
 * Checks that the caret in a text edit and the scroll position of a preview pane follow each other
 * through PositionSync. The fixture renders one generated text into the pane and puts the same
 * text in the edit, so line numbers mean the same on both sides. Taps travel from the pane's
 * signal into the sync object, while scroll and follow requests run as scheduled steps that the
 * tests wait out before they measure. The expected lines and blocks follow from the regular shape
 * of the text.
 */
#include "editor/PositionSync.h"
#include "editor/QtScheduler.h"
#include "editor/preview/OutlineHeadings.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/ui/PositionSyncEditorView.h"
#include "editor/ui/PositionSyncPreviewView.h"
#include "editor/ui/PreviewPane.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Split view over a real text edit and a real preview pane.
class EditHost : public PositionSyncHost
{
public:
    explicit EditHost(QTextEdit &edit) : m_edit(edit) {}

    bool isClosed() const override { return false; }
    QString text() const override { return m_edit.toPlainText(); }
    int caretOffset() const override { return m_edit.textCursor().position(); }
    bool isEditorVisible() const override { return true; }
    bool isPreviewVisible() const override { return true; }
    bool isWideLayout() const override { return true; }
    void switchPreviewMode() override {}
    QList<int> headingLines() const override
    {
        QList<int> lines;
        for (const OutlineHeading &h : parseOutlineHeadings(text()))
            lines.append(h.line);
        return lines;
    }

private:
    QTextEdit &m_edit;
};

struct PreviewSyncTest : ::testing::Test
{
    PreviewSyncTest()
    {
        QStringList parts;
        for (int s = 0; s < 12; ++s) {
            parts.append(QStringLiteral("# Section %1").arg(s));
            QStringList lines;
            for (int l = 0; l < 8; ++l)
                lines.append(QStringLiteral("Line %1 of section %2.").arg(l).arg(s));
            parts.append(lines.join(u'\n'));
        }
        text = parts.join(QStringLiteral("\n\n"));
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(&pane);
        layout->addWidget(&edit);
        edit.setPlainText(text);
        QFont font = edit.font();
        font.setPixelSize(16);
        edit.setFont(font);
        window.resize(1000, 500);
        window.show();
        // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        const PreviewRenderResult r = renderPreview(text, cache, buildPreviewConfig(previewTextStyle(QString(), 16)),
                                                    QStringLiteral("k"), {}, -1);
        pane.setBlocks(r.blocks);
        sync.setEditor(&editorView);
        sync.setPreview(&previewView);
        QObject::connect(&pane, &PreviewPane::blockTapped,
                         [this](int block, double fraction) { sync.onPreviewTap(block, fraction); });
    }

    int lineOfCaret() const { return edit.textCursor().block().blockNumber(); }

    QString text;
    // Declared before pane and edit, which become its children through the layout. Members are
    // destroyed in reverse order, so both leave the window before it would delete its children,
    // which here are not on the heap.
    QWidget window;
    PreviewPane pane;
    QTextEdit edit;
    PreviewRenderCache cache;
    QtScheduler scheduler;
    EditHost host{edit};
    PositionSyncEditorView editorView{&edit, [this] { return QFontInfo(edit.font()).pixelSize() * 1.6; }};
    PositionSyncPreviewView previewView{&pane};
    PositionSync sync{scheduler, host};
};

TEST_F(PreviewSyncTest, TapInPreviewPutsTheCaretOnTheLine)
{
    // Section 5's paragraph spans lines 57..64; a tap at 75 % of it goes to line 63.
    const int block = 11;
    ASSERT_EQ(pane.blockLines()[block], (PreviewLineRange{57, 64}));
    pane.jumpToItem(block);
    const QRectF rect = pane.itemRect(block);
    // Three quarters of eight lines is 6, and 57 + 6 = 63. The extra pixel keeps the click from
    // falling just short of that boundary when the position is cut to an integer.
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {},
                      QPoint(int(rect.left() + 10), int(rect.top() + rect.height() * 0.75 + 1)));
    EXPECT_EQ(lineOfCaret(), 63);
    EXPECT_EQ(edit.textCursor().positionInBlock(), 0);
    EXPECT_TRUE(edit.hasFocus() || !QGuiApplication::focusWindow());
    // The line stands one line below the top of the editor.
    const QRect caret = edit.cursorRect();
    EXPECT_NEAR(caret.top(), QFontInfo(edit.font()).pixelSize() * 1.6, 6.0);
}

TEST_F(PreviewSyncTest, PreviewScrollBringsTheHeadingBlockToTheTop)
{
    sync.requestPreviewScroll(99, 0);  // "# Section 9"
    // The request is carried out in scheduled steps, so positions count only once no target and no
    // step is left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync.hasPendingPreviewTarget() && sync.pendingStepCount() == 0; }));
    const int block = positionsync::blockForLine(pane.blockLines(), 99);
    EXPECT_EQ(pane.blockLines()[block].firstLine, 99);
    EXPECT_NEAR(pane.itemRect(block).top(), 0, 1.5);
    EXPECT_EQ(sync.firstVisibleLine(), 99);
}

TEST_F(PreviewSyncTest, FollowCentresTheCaretLine)
{
    QTextCursor cursor(edit.document()->findBlockByNumber(83));  // middle of section 7's paragraph (79..86)
    edit.setTextCursor(cursor);
    sync.schedulePreviewFollow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync.isFollowPending() && sync.pendingStepCount() == 0; }));
    const int block = positionsync::blockForLine(pane.blockLines(), 83);
    const PreviewLineRange lines = pane.blockLines()[block];
    const QRectF rect = pane.itemRect(block);
    const double fraction = positionsync::lineFractionInBlock(lines, 83);
    EXPECT_DOUBLE_EQ(fraction, 0.5);
    EXPECT_NEAR(rect.top() + fraction * rect.height(), pane.viewportHeight() / 2, 1.5);
}

}  // namespace
