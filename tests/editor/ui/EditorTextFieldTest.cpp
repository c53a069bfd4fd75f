#include "EditorUiFixture.h"

#include "editor/ui/EditorTextField.h"
#include "support/FakePlatform.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// A field bound to a real controller holding a new note.
class EditorFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = std::make_unique<EditorController>(env.registry);
        controller->startUp();
        field = std::make_unique<EditorTextField>();
        field->resize(600, 400);
        field->setController(controller.get());
        field->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(field.get()));
    }

    void TearDown() override
    {
        field.reset();
        if (controller) {
            QFuture<void> writes = controller->whenWritesDone();
            controller->shutDown();
            controller.reset();
            awaitFuture(writes);
        }
    }

    // Opens a new note with the text and puts the caret (or selection) where asked.
    void open(const QString &text, TextSelection selection)
    {
        Note note;
        note.content = text;
        note.notebookId = kDefaultNotebookId;
        ASSERT_TRUE(awaitFuture(controller->openNote(std::nullopt, false, note, true, std::nullopt, std::nullopt)));
        EditorValue v = controller->value();
        v.selection = selection;
        controller->setValue(v);
        field->setFocus();
        settle(10);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(field.get(), k, m); }
    void keys(QKeySequence::StandardKey standard)
    {
        QTest::keySequence(field.get(), QKeySequence::keyBindings(standard).value(0));
    }

    EditorUiEnv env;
    std::unique_ptr<EditorController> controller;
    std::unique_ptr<EditorTextField> field;
};

// The exact text stays: characters the document turns into spaces or line ends on the way out.
TEST_F(EditorFieldTest, TextRoundTripsExactly)
{
    const QString cases[] = {
        QStringLiteral("a\u00A0b\u00A0\u00A0c"),
        QStringLiteral("line\u2028same paragraph\nnext"),
        QStringLiteral("para\u2029graph"),
        QStringLiteral("x\r\ny\rz"),
        QString::fromUtf8("\xF0\x9F\x98\x80\n\xF0\x9F\x98\x80 \u00A0"),
        QStringLiteral("\u00A0\u2028\n\u2028\u00A0"),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toUtf8().toPercentEncoding().toStdString());
        field->setValue({text, TextSelection::collapsed(0), {}});
        EXPECT_EQ(field->text(), text);
        EXPECT_EQ(field->document()->characterCount() - 1, text.size());

        // Typing elsewhere keeps every other character as it was.
        field->setValue({text, TextSelection::collapsed(1), {}});
        QTest::keyClick(field.get(), Qt::Key_Z);
        QString expected = text;
        expected.insert(1, u'z');
        // An edit clears carriage returns out of the text (the input rule), nothing else.
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        EXPECT_EQ(field->text(), expected);
        EXPECT_EQ(controller->text(), expected);

        // Copy gives the exact characters too.
        field->selectAll();
        field->copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    }
    // The document's own plain text would have lost them.
    field->setValue({QStringLiteral("a\u00A0b\u2028c"), TextSelection::collapsed(0), {}});
    EXPECT_NE(field->toPlainText(), field->text());
}

// A value that replaces most of a long text (a replace-all) is laid out in steps between events,
// not at once: right after it is shown the end of the text is not laid out yet, every line keeps
// the field's line height, and the layout finishes on its own.
TEST_F(EditorFieldTest, LargeReplacedValueIsLaidOutInSteps)
{
    QString before;
    for (int i = 0; i < 12000; ++i)
        before += QStringLiteral("line %1 abc abc abc abc\n").arg(i);
    field->setValue({before, TextSelection::collapsed(0), {}});
    settle(50);
    QString after = before;
    after.replace(QStringLiteral("abc"), QStringLiteral("wxyz"));
    ASSERT_GE(after.size(), EditorTextMirror::kLargeChange);

    field->setValue({after, TextSelection::collapsed(0), {}});
    EXPECT_EQ(field->text(), after);
    EXPECT_EQ(field->document()->characterCount() - 1, after.size());
    const QTextBlock last = field->document()->lastBlock().previous();
    EXPECT_EQ(last.layout()->lineCount(), 0);
    const double lineHeight = field->fontSize() * EditorTextField::lineHeightFactor;
    for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next())
        ASSERT_EQ(b.blockFormat().lineHeight(), lineHeight) << b.blockNumber();

    // A small change is laid out at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->document()->lastBlock().previous().layout()->lineCount() > 0; },
                                20000));
    QString edited = after;
    edited.replace(edited.size() - 10, 1, u'Q');
    field->setValue({edited, TextSelection::collapsed(0), {}});
    EXPECT_GT(field->document()->lastBlock().previous().layout()->lineCount(), 0);
    EXPECT_EQ(field->text(), edited);
}

// Typed text reaches the controller; undo and redo keys go through its history.
TEST_F(EditorFieldTest, TypingAndUndoRedoKeys)
{
    open(QString(), TextSelection::collapsed(0));
    QTest::keyClicks(field.get(), QStringLiteral("hello world"));
    EXPECT_EQ(controller->text(), QStringLiteral("hello world"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(11));
    EXPECT_TRUE(controller->canUndo.get());

    keys(QKeySequence::Undo);
    EXPECT_EQ(field->text(), QStringLiteral("hello "));
    keys(QKeySequence::Undo);
    EXPECT_EQ(field->text(), QString());
    keys(QKeySequence::Redo);
    EXPECT_EQ(field->text(), QStringLiteral("hello "));
    keys(QKeySequence::Redo);
    EXPECT_EQ(field->text(), QStringLiteral("hello world"));
    EXPECT_EQ(controller->text(), field->text());
    // The field's own undo stack stays out of it.
    EXPECT_FALSE(field->document()->isUndoAvailable());
}

struct EnterCase
{
    const char *name;
    const char *text;
    int caret;
    const char *expected;
    int expectedCaret;
};

class EditorFieldEnterTest : public EditorFieldTest, public ::testing::WithParamInterface<EnterCase>
{
};

// Enter continues lists and quotes as one edit that one undo takes back.
TEST_P(EditorFieldEnterTest, ContinuesListAsOneUndoStep)
{
    const EnterCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    open(text, TextSelection::collapsed(c.caret));
    key(Qt::Key_Return);
    EXPECT_EQ(field->text(), QString::fromUtf8(c.expected));
    EXPECT_EQ(field->selection(), TextSelection::collapsed(c.expectedCaret));
    EXPECT_EQ(controller->text(), field->text());
    keys(QKeySequence::Undo);
    EXPECT_EQ(field->text(), text);
    EXPECT_EQ(controller->text(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorFieldEnterTest,
    ::testing::Values(EnterCase{"bullet", "- item", 6, "- item\n- ", 9},
                      EnterCase{"quote", "> quote", 7, "> quote\n> ", 10},
                      EnterCase{"numbered", "3. third", 8, "3. third\n4. ", 12},
                      EnterCase{"indented", "  - nested", 10, "  - nested\n  - ", 15},
                      EnterCase{"emptyItem", "- ", 2, "- \n", 3},
                      EnterCase{"renumbers", "1. a\n2. b", 4, "1. a\n2. \n3. b", 8},
                      EnterCase{"split", "- split here", 7, "- split\n-  here", 10},
                      EnterCase{"plain", "plain", 5, "plain\n", 6}),
    [](const auto &info) { return std::string(info.param.name); });

struct TabCase
{
    const char *name;
    const char *text;
    TextSelection selection;
    bool shift;
    const char *expected;
    TextSelection expectedSelection;
};

class EditorFieldTabTest : public EditorFieldTest, public ::testing::WithParamInterface<TabCase>
{
};

// Tab and Shift+Tab indent through the controller, as one undo step.
TEST_P(EditorFieldTabTest, IndentsThroughController)
{
    const TabCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    open(text, c.selection);
    if (c.shift)
        key(Qt::Key_Backtab, Qt::ShiftModifier);
    else
        key(Qt::Key_Tab);
    EXPECT_EQ(field->text(), QString::fromUtf8(c.expected));
    EXPECT_EQ(field->selection(), c.expectedSelection);
    keys(QKeySequence::Undo);
    EXPECT_EQ(field->text(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorFieldTabTest,
    ::testing::Values(TabCase{"replacesSelection", "abc def", {4, 7}, false, "abc    ", {7, 7}},
                      TabCase{"twoLines", "one\ntwo", {0, 7}, false, "   one\n   two", {3, 13}},
                      TabCase{"skipsBlankLines", "a\n\nb", {0, 4}, false, "   a\n\n   b", {3, 10}},
                      TabCase{"outdentTab", "\tone", {2, 2}, true, "one", {1, 1}},
                      TabCase{"outdentSpaces", "     five", {9, 9}, true, "  five", {6, 6}}),
    [](const auto &info) { return std::string(info.param.name); });

// Ctrl+Tab is left to the system: the text stays.
TEST_F(EditorFieldTest, CtrlTabLeavesText)
{
    open(QStringLiteral("abc"), TextSelection::collapsed(1));
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

// Pasted and inserted text comes in with "\n" line ends only.
TEST_F(EditorFieldTest, InsertedTextGetsPlainLineEnds)
{
    open(QStringLiteral("ab"), TextSelection::collapsed(1));
    field->insertAsEdit(QStringLiteral("1\r\n2\r3"));
    EXPECT_EQ(field->text(), QStringLiteral("a1\n2\n3b"));
    EXPECT_EQ(controller->text(), field->text());
    EXPECT_EQ(field->selection(), TextSelection::collapsed(6));
}

// An input method's composing text is not part of the text until it is committed.
TEST_F(EditorFieldTest, ImeCompositionCommitsOnce)
{
    open(QStringLiteral("ab"), TextSelection::collapsed(1));
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(field.get(), &compose);
    EXPECT_TRUE(field->isComposing());
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(controller->text(), QStringLiteral("ab"));

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(field.get(), &commit);
    EXPECT_FALSE(field->isComposing());
    EXPECT_EQ(field->text(), QStringLiteral("a你b"));
    EXPECT_EQ(controller->text(), QStringLiteral("a你b"));
}

QPoint pointAt(EditorTextField &f, int offset)
{
    const QRectF r = *f.caretRectAt(offset);
    return QPoint(int(r.left()), int(r.center().y()));
}

// Click mode: the first tap fixes the start, the second the end.
TEST_F(EditorFieldTest, ClickSelectionMode)
{
    open(QStringLiteral("0123456789abcdef"), TextSelection::collapsed(7));
    field->setSelectionMode(TextEditorSelectionMode::click);
    EXPECT_EQ(field->clickStart(), 7);

    field->setSelectionMode(TextEditorSelectionMode::drag);
    field->setSelectionMode(TextEditorSelectionMode::click);
    const int pause = QApplication::doubleClickInterval() + 50;
    QTest::qWait(pause);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, pointAt(*field, 10));
    settle();
    // The mode's first start was the caret at 7; the tap on 10 selects 7 .. 10.
    EXPECT_EQ(field->selection(), (TextSelection{7, 10}));
    QTest::qWait(pause);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, pointAt(*field, 10));
    settle();
    EXPECT_EQ(field->clickStart(), 10);
    QTest::qWait(pause);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, pointAt(*field, 10));
    settle();
    EXPECT_EQ(field->clickStart(), 10);
    QTest::qWait(pause);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, pointAt(*field, 4));
    settle();
    EXPECT_EQ(field->selection(), (TextSelection{4, 10}));
    EXPECT_EQ(controller->selection(), (TextSelection{4, 10}));
    EXPECT_FALSE(field->clickStart().has_value());
}

// Typewriter mode: Enter moves the anchor one line down and centres the new line; typing on a
// line leaves the scroll position alone.
TEST_F(EditorFieldTest, TypewriterFollowsEnter)
{
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    const QString text = lines.join(u'\n');
    const int caret = int(text.indexOf(QStringLiteral("line 40")) + 7);
    open(text, TextSelection::collapsed(caret));
    field->setCaretScrollMode(CaretScrollMode::typewriter);
    settle();
    const double lh = field->lineHeight();
    const double vh = field->viewportHeight();
    const auto middleOfCaretLine = [&] {
        return *field->caretLineTop(field->selection().base) + lh / 2 - field->scrollOffset();
    };
    // Switching the mode on centred the caret line.
    EXPECT_NEAR(middleOfCaretLine(), vh / 2, 1.0);

    const double before = *field->anchor();
    key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(*field->anchor(), before + lh);
    EXPECT_NEAR(middleOfCaretLine(), vh / 2, 1.0);

    const double offset = field->scrollOffset();
    QTest::keyClicks(field.get(), QStringLiteral("abc"));
    settle();
    EXPECT_EQ(field->scrollOffset(), offset);

    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    const double anchor = *field->anchor();
    key(Qt::Key_Backspace);  // over the line end
    EXPECT_DOUBLE_EQ(*field->anchor(), anchor - lh);
    EXPECT_NEAR(middleOfCaretLine(), vh / 2, 1.0);
}

// Typewriter mode: typing on a line leaves the scroll alone until the line wraps; then the caret's
// new visual line is centred again.
TEST_F(EditorFieldTest, TypewriterRecentresAfterWrap)
{
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    const QString text = lines.join(u'\n');
    const int caret = int(text.indexOf(QStringLiteral("line 40")) + 7);
    open(text, TextSelection::collapsed(caret));
    field->setCaretScrollMode(CaretScrollMode::typewriter);
    settle();
    const double lh = field->lineHeight();
    const double vh = field->viewportHeight();
    const QTextBlock block = field->document()->findBlock(caret);
    int wraps = 0;
    for (int i = 0; i < 400 && wraps < 2; ++i) {
        const int visualBefore = block.layout()->lineCount();
        const double offset = field->scrollOffset();
        QTest::keyClick(field.get(), Qt::Key_W);
        settle(2);
        if (block.layout()->lineCount() > visualBefore) {
            ++wraps;
            const double middle = *field->caretLineTop(field->selection().base) + lh / 2 - field->scrollOffset();
            EXPECT_NEAR(middle, vh / 2, 1.0) << "wrap " << wraps;
            EXPECT_NEAR(field->scrollOffset(), offset + lh, 1.0);
        } else {
            EXPECT_EQ(field->scrollOffset(), offset) << i;
        }
    }
    EXPECT_EQ(wraps, 2);
}

// A tap well below the text puts the caret at the end; a tap on the text does not.
TEST_F(EditorFieldTest, TapBelowTextMovesCaretToEnd)
{
    open(QStringLiteral("one\ntwo\nthree"), TextSelection::collapsed(0));
    EXPECT_FALSE(field->tapBelowTextMovesCaretToEnd(QPointF(20, field->lineHeight() * 0.5)));
    EXPECT_EQ(field->selection(), TextSelection::collapsed(0));
    EXPECT_TRUE(field->tapBelowTextMovesCaretToEnd(QPointF(20, field->viewportHeight() - 5)));
    EXPECT_EQ(field->selection(), TextSelection::collapsed(13));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(13));

    // A real click there does the same after the frame.
    EditorValue v = controller->value();
    v.selection = TextSelection::collapsed(2);
    controller->setValue(v);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, QPoint(30, int(field->viewportHeight()) - 5));
    settle();
    EXPECT_EQ(field->selection(), TextSelection::collapsed(13));
}

// In document mode the user may scroll one line below the last line at most.
TEST_F(EditorFieldTest, ContentLimitIsOneLineBelowText)
{
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines.append(QStringLiteral("row %1").arg(i));
    open(lines.join(u'\n'), TextSelection::collapsed(0));
    const double lh = field->lineHeight();
    EXPECT_NEAR(field->contentLimit(), 60 * lh + lh - field->viewportHeight(), 1.0);
    field->setCaretScrollMode(CaretScrollMode::typewriter);
    EXPECT_EQ(field->contentLimit(), field->maxScrollExtent());
}

// On Windows a caret move hands the size, transform and caret rectangle to the input method.
TEST_F(EditorFieldTest, WindowsImeGeometryAfterCaretMove)
{
    open(QStringLiteral("abc\ndef"), TextSelection::collapsed(0));
    field->activateWindow();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
    {
        QSignalSpy linuxSpy(field.get(), &EditorTextField::imeGeometrySent);
        key(Qt::Key_Right);
        settle(80);
        EXPECT_EQ(linuxSpy.count(), 0);
    }
    ScopedCurrentOs windows(Os::Windows);
    QSignalSpy spy(field.get(), &EditorTextField::imeGeometrySent);
    key(Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QList<QVariant> &args : spy)
            if (args.at(0).toBool() && args.at(1).toBool())
                return true;
        return false;
    }, 2000));
    const auto geometry = field->imeGeometry();
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->size, QSizeF(field->size()));
    EXPECT_GT(geometry->rect.height(), 0);
}

} // namespace
