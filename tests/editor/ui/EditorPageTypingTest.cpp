// Typing on the editor page as the application builds it, with key events to the focused field.

#include "EditorPageFixture.h"

#include "core/EditorSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/Os.h"
#include "editor/ui/EditorLineBandStrip.h"
#include "editor/ui/OutlinePanel.h"
#include "support/FakePlatform.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

struct EnterCase
{
    const char *name;
    // Stored note content; none opens a new, empty note.
    std::optional<QString> stored;
    // Caret before typing (stored notes only).
    int caret = 0;
    QString clipboard;
    std::vector<KeyStep> steps;
    QString expected;
};

std::ostream &operator<<(std::ostream &out, const EnterCase &c)
{
    return out << c.name;
}

const KeyStep enter = key(Qt::Key_Return);

std::vector<EnterCase> enterCases()
{
    return {
        {"NewNoteBlankLineFirst", std::nullopt, 0, {},
         {typed(QStringLiteral("hello")), enter, enter, typed(QStringLiteral("world"))},
         QStringLiteral("hello\n\nworld")},
        {"StoredNoteBlankLineFirst", QStringLiteral("abc"), 3, {},
         {enter, enter, typed(QStringLiteral("x"))}, QStringLiteral("abc\n\nx")},
        {"BlankLineAfterEarlierLines", std::nullopt, 0, {},
         {typed(QStringLiteral("a")), enter, typed(QStringLiteral("b")), enter, enter, typed(QStringLiteral("c"))},
         QStringLiteral("a\nb\n\nc")},
        {"TwoBlankLines", std::nullopt, 0, {},
         {typed(QStringLiteral("a")), enter, enter, enter, typed(QStringLiteral("b"))}, QStringLiteral("a\n\n\nb")},
        {"BlankLineInTheMiddle", QStringLiteral("one\ntwo"), 3, {},
         {enter, enter, typed(QStringLiteral("mid"))}, QStringLiteral("one\n\nmid\ntwo")},
        {"BlankLineAtTheStart", QStringLiteral("body"), 0, {}, {enter, enter}, QStringLiteral("\n\nbody")},
        {"BulletThenEmptyItem", std::nullopt, 0, {},
         {typed(QStringLiteral("- a")), enter, enter, typed(QStringLiteral("b"))}, QStringLiteral("- a\n- \nb")},
        {"NumberedItems", std::nullopt, 0, {},
         {typed(QStringLiteral("1. x")), enter, typed(QStringLiteral("y")), enter, enter, typed(QStringLiteral("z"))},
         QStringLiteral("1. x\n2. y\n3. \nz")},
        {"AfterPaste", std::nullopt, 0, QStringLiteral("p\nq"),
         {key(Qt::Key_V, Qt::ControlModifier), enter, enter, typed(QStringLiteral("r"))},
         QStringLiteral("p\nq\n\nr")},
        {"AfterUndo", std::nullopt, 0, {},
         {typed(QStringLiteral("hello"), 700), typed(QStringLiteral("abc")), key(Qt::Key_Z, Qt::ControlModifier),
          enter, enter, typed(QStringLiteral("x"))},
         QStringLiteral("hello\n\nx")},
        {"BackspaceOnBlankLine", std::nullopt, 0, {},
         {typed(QStringLiteral("a")), enter, enter, key(Qt::Key_Backspace), typed(QStringLiteral("b"))},
         QStringLiteral("a\nb")},
    };
}

class EditorPageEnterTest : public ::testing::TestWithParam<EnterCase>
{
protected:
    AppPageEnv env;
};

// Every Enter is a line end in the text, on the screen and in the stored note, and every line
// keeps the editor's line height.
TEST_P(EditorPageEnterTest, EveryEnterIsALineEnd)
{
    const EnterCase &c = GetParam();
    AppEditorPage app(env);
    if (c.stored) {
        ASSERT_TRUE(app.openStored(*c.stored));
        app.placeCaret(c.caret);
    } else {
        ASSERT_TRUE(app.openNew());
    }
    if (!c.clipboard.isEmpty())
        QGuiApplication::clipboard()->setText(c.clipboard);
    ASSERT_EQ(QApplication::focusWidget(), app.field());

    typeSteps(c.steps);
    settle(50);

    EXPECT_EQ(app.field()->text().toStdString(), c.expected.toStdString());
    EXPECT_EQ(app.controller()->text().toStdString(), c.expected.toStdString());
    EXPECT_EQ(app.field()->document()->blockCount(), c.expected.count(u'\n') + 1);

    // Lines follow each other at the editor's line height, whichever way they were made.
    EditorTextField *field = app.field();
    const double lh = field->lineHeight();
    int start = 0;
    std::optional<double> previousTop;
    for (const QString &line : c.expected.split(u'\n')) {
        const std::optional<QRectF> caret = field->caretRectAt(start);
        ASSERT_TRUE(caret.has_value());
        if (previousTop) {
            EXPECT_NEAR(caret->top() - *previousTop, lh, 0.6) << "line starting at " << start;
        }
        previousTop = caret->top();
        start += int(line.size()) + 1;
    }

    ASSERT_TRUE(awaitFuture(app.controller()->saveNote()));
    const std::optional<Note> stored = awaitFuture(env.database->getNote(app.controller()->note()->id));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->content.toStdString(), c.expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Table, EditorPageEnterTest, ::testing::ValuesIn(enterCases()),
                         [](const ::testing::TestParamInfo<EnterCase> &info) { return std::string(info.param.name); });

// What the keys made shows in the outline (parsed again once the line count changed) and the
// preview as well: headings as rows, paragraphs apart as blocks.
TEST(EditorPageTyping, HeadingsAndParagraphsReachOutlineAndPreview)
{
    AppPageEnv env;
    AppEditorPage app(env);
    ASSERT_TRUE(app.openNew());
    typeSteps({typed(QStringLiteral("# one")), enter, typed(QStringLiteral("first")), enter, enter,
               typed(QStringLiteral("second")), enter, enter, typed(QStringLiteral("## two")), enter});
    auto *outline = app.page()->findChild<OutlinePanel *>(QStringLiteral("outlinePanel"));
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outline->rows().size() == 2; }, 3000)) << outline->rows().size();
    // The preview renders once typing pauses: heading, two paragraphs, heading.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.preview() && app.preview()->blockCount() == 4; }, 4000))
        << (app.preview() ? app.preview()->blockCount() : -1);
}

// One paragraph of thousands of visual lines: keys typed in its middle each land while the UI
// thread keeps serving a timer, and the band and bars still show the paragraph around the caret.
TEST(EditorPageTyping, KeysInsideAVeryLongParagraphStayResponsive)
{
    AppPageEnv env;
    AppEditorPage app(env);
    const QString para = QStringLiteral("word ").repeated(30000).trimmed();
    const QString head = QStringLiteral("# 标题\n\n");
    ASSERT_TRUE(app.openStored(head + para + QStringLiteral("\n\n尾段")));
    const int middle = int(head.size() + para.size() / 2);
    app.placeCaret(middle);
    EditorTextField *field = app.field();
    ASSERT_EQ(QApplication::focusWidget(), field);
    ASSERT_GE(field->document()->findBlock(middle).layout()->lineCount(), 1000);

    QElapsedTimer beat;
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(2);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, beat.nsecsElapsed() / 1e6);
        beat.restart();
    });
    beat.start();
    heartbeat.start();
    for (const char c : std::string("abcdefghij")) {
        QTest::keyClick(field, c);
        settle(5);
    }
    heartbeat.stop();
    // Generous for a sanitizer build: measuring every visual line per paint took seconds here.
    EXPECT_LT(longest, 1000.0);
    EXPECT_EQ(app.controller()->text().mid(middle, 10), QStringLiteral("abcdefghij"));

    // The caret's paragraph fills the viewport: its band covers it, and the bars are its own
    // visible lines in one shade.
    const std::optional<QRectF> band =
        field->bandPainter().bandRect(QSizeF(field->viewport()->size()), 0, field->text(), field->selection(), true);
    ASSERT_TRUE(band.has_value());
    EXPECT_LE(band->top(), 0);
    EXPECT_GE(band->bottom(), field->viewport()->height());
    const EditorLineBandStrip *strip = field->barsStrip();
    const auto bars = field->barsPainter().bars(QSizeF(strip->size()), field->viewport()->y() - strip->y(), field->text());
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_LE(bars.size(), strip->height() / field->lineHeight() + 3);
    for (const auto &bar : bars)
        EXPECT_EQ(bar.color, bars.first().color);
}

struct ModeCase
{
    const char *name;
    QSize size;
    // The preview pane hidden first, so that the wide page shows one pane at a time.
    bool hidePreview;
};

std::ostream &operator<<(std::ostream &out, const ModeCase &c)
{
    return out << c.name;
}

class EditorPageModeTest : public ::testing::TestWithParam<ModeCase>
{
protected:
    AppPageEnv env;
};

// "预览" then "编辑" from the app bar, with real clicks: back in the editor the keys go to the
// text without a click on it.
TEST_P(EditorPageModeTest, EditActionGivesTheKeysToTheText)
{
    const ModeCase &c = GetParam();
    if (c.hidePreview)
        env.layout->setShowPreview(false);
    AppEditorPage app(env, c.size);
    ASSERT_TRUE(app.openStored(QStringLiteral("one\nbody")));
    app.placeCaret(8);
    QPushButton *mode = app.page()->modeButton();
    ASSERT_EQ(mode->text(), QStringLiteral("预览"));

    QTest::mouseClick(mode, Qt::LeftButton);
    settle(50);
    ASSERT_EQ(mode->text(), QStringLiteral("编辑"));
    EXPECT_FALSE(app.field()->isVisible());

    QTest::mouseClick(mode, Qt::LeftButton);
    settle(50);
    ASSERT_EQ(mode->text(), QStringLiteral("预览"));
    ASSERT_TRUE(app.field()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == app.field(); }, 1000));
    typeSteps({typed(QStringLiteral("!"))});
    settle(20);
    EXPECT_EQ(app.controller()->text().count(u'!'), 1) << app.controller()->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, EditorPageModeTest,
                         ::testing::Values(ModeCase{"Narrow", QSize(700, 800), false},
                                           ModeCase{"WideOnePane", QSize(1280, 800), true}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

struct IdleCase
{
    const char *name;
    Os os;
    QSize size;
    bool typewriter;
};

std::ostream &operator<<(std::ostream &out, const IdleCase &c)
{
    return out << c.name;
}

class EditorPageIdleTest : public ::testing::TestWithParam<IdleCase>
{
protected:
    AppPageEnv env;
};

// Once the editor's own delays have run out after the last key, an open page does nothing but
// blink the caret: no timer fires elsewhere and nothing is painted outside the caret.
TEST_P(EditorPageIdleTest, NothingRunsButTheCaretBlink)
{
    const IdleCase &c = GetParam();
    ScopedCurrentOs os(c.os);
    env.editorSettings->setTypewriterCaretMode(c.typewriter);
    AppEditorPage app(env, c.size);
    ASSERT_TRUE(app.openNew());
    typeSteps({typed(QStringLiteral("# 标题")), enter, typed(QStringLiteral("第一段 text")), enter, enter,
               typed(QStringLiteral("- item")), enter, typed(QStringLiteral("two"))});

    // The longest delay after an edit is the idle refresh of the preview (1.5 s).
    QTest::qWait(2000);
    EventTally tally;
    QTest::qWait(2000);

    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    const int blinks = flash > 0 ? 2000 / (flash / 2) + 2 : 0;
    int blinkTimers = 0;
    for (const EventTally::Timer &t : tally.timers) {
        if (t.receiver && t.receiver->inherits("QWidgetTextControl")) {
            ++blinkTimers;
            continue;
        }
        // The toolkit's font and pixmap caches age their entries on timers of their own
        // (parentless objects that are neither timers nor widgets).
        if (t.receiver && !t.receiver->parent() && !t.receiver->isWidgetType() && !t.receiver->inherits("QTimer")
            && !t.receiverName.startsWith(QStringLiteral("QSingleShotTimer")))
            continue;
        ADD_FAILURE() << "timer fired on " << t.receiverName.toStdString();
    }
    EXPECT_LE(blinkTimers, blinks);

    // The caret's rectangle is painted on the text area and, through it, on the widgets below.
    EditorTextField *field = app.field();
    const auto holdsCaret = [&](const QObject *o) {
        return o == field->viewport() || o == field
            || (o && o->isWidgetType() && static_cast<const QWidget *>(o)->isAncestorOf(field));
    };
    QHash<const QObject *, int> caretPaints;
    for (const EventTally::Paint &p : tally.paints) {
        if (holdsCaret(p.receiver) && p.bounds.width() <= 16) {
            ++caretPaints[p.receiver.data()];
            continue;
        }
        ADD_FAILURE() << "painted " << p.receiverName.toStdString() << " " << p.bounds.width() << "x"
                      << p.bounds.height();
    }
    for (auto it = caretPaints.cbegin(); it != caretPaints.cend(); ++it)
        EXPECT_LE(it.value(), blinks) << EventTally::describe(const_cast<QObject *>(it.key())).toStdString();
    EXPECT_EQ(field->text().toStdString(), "# 标题\n第一段 text\n\n- item\n- two");
}

INSTANTIATE_TEST_SUITE_P(Table, EditorPageIdleTest,
                         ::testing::Values(IdleCase{"LinuxWide", Os::Linux, QSize(1280, 800), false},
                                           IdleCase{"LinuxNarrow", Os::Linux, QSize(700, 800), false},
                                           IdleCase{"LinuxTypewriter", Os::Linux, QSize(1280, 800), true},
                                           IdleCase{"WindowsWide", Os::Windows, QSize(1280, 800), false}),
                         [](const ::testing::TestParamInfo<IdleCase> &info) { return std::string(info.param.name); });

} // namespace
