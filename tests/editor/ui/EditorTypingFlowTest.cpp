#include "EditorUiFixture.h"

#include "editor/ui/EditorTextField.h"
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <string>

using namespace editorui;

namespace {

// A typed list item is kept when Enter continues it: with the undo snapshot still waiting or
// already taken, and with the split preview refreshing and following the caret between keys.
struct TypingFlowCase
{
    const char *name;
    bool splitPreview;
    int keyGapMs;   // virtual time between two typed characters
    int pauseMs;    // virtual time after each typed piece and each Enter
};

class EditorTypingFlow : public ::testing::TestWithParam<TypingFlowCase>
{
};

TEST_P(EditorTypingFlow, EnterAfterTypingAListItemKeepsTheLine)
{
    const TypingFlowCase &c = GetParam();
    EditorUiEnv env;
    VirtualScheduler clock;
    auto controller = std::make_unique<EditorController>(*env.database, *env.layout, env.host, clock);
    controller->startUp();
    auto field = std::make_unique<EditorTextField>();
    field->resize(600, 400);
    field->setController(controller.get());
    field->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(field.get()));

    Note note;
    note.notebookId = kDefaultNotebookId;
    ASSERT_TRUE(awaitFuture(controller->openNote(std::nullopt, false, note, true, std::nullopt, std::nullopt)));
    if (c.splitPreview) {
        controller->setWideLayout(true);
        controller->previewMode.set(true);
    }
    int follows = 0;
    QObject::connect(controller.get(), &EditorController::previewFollowRequested, [&follows] { ++follows; });
    field->setFocus();

    const auto pause = [&](int ms) {
        clock.advance(ms);
        QCoreApplication::processEvents();
    };
    const auto type = [&](const QString &text) {
        for (QChar ch : text) {
            QTest::keyClicks(field.get(), QString(ch));
            pause(c.keyGapMs);
        }
        pause(c.pauseMs);
    };
    const auto enter = [&] {
        QTest::keyClick(field.get(), Qt::Key_Return);
        pause(c.pauseMs);
    };
    type(QStringLiteral("# plan"));
    enter();
    type(QStringLiteral("- buy milk"));
    enter();
    type(QStringLiteral("write code"));

    const QString expected = QStringLiteral("# plan\n- buy milk\n- write code");
    EXPECT_EQ(field->text(), expected);
    EXPECT_EQ(controller->text(), expected);
    if (c.splitPreview) {
        EXPECT_GT(follows, 0) << "the preview followed the caret while typing";
    }

    field.reset();
    QFuture<void> writes = controller->whenWritesDone();
    controller->shutDown();
    controller.reset();
    awaitFuture(writes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorTypingFlow,
    ::testing::Values(TypingFlowCase{"SnapshotStillWaiting", false, 0, 0},
                      // Past the snapshot delay, so the typed line is its own undo step before Enter.
                      TypingFlowCase{"SnapshotTaken", false, 0, 700},
                      TypingFlowCase{"SplitPreviewFollowing", true, 40, 500}),
    [](const ::testing::TestParamInfo<TypingFlowCase> &info) { return std::string(info.param.name); });

} // namespace

#include "editor/ui/EditorPage.h"
#include "editor/ui/PreviewPageParts.h"

namespace {

// The same on the whole page as main builds it, whose own timers run on real time: the page's
// position sync and preview pane follow the caret between the keys.
TEST(EditorTypingFlowPage, EnterOnThePageWithPreviewKeepsTheLine)
{
    EditorUiEnv env;
    EditRouteArgs args;
    Note note;
    note.notebookId = kDefaultNotebookId;
    args.initialDiary = note;
    args.isNew = true;
    EditorPageParts parts;
    addPreviewPageParts(parts, env.registry);
    auto page = env.openPage(args, QSize(1280, 800), std::move(parts));
    EditorTextField *field = page->editorField();
    ASSERT_NE(field, nullptr);
    field->setFocus();

    auto typeSlowly = [&](const QString &text) {
        for (QChar c : text) {
            QTest::keyClicks(field, QString(c));
            QTest::qWait(40);
        }
    };
    typeSlowly(QStringLiteral("# plan"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(500);
    typeSlowly(QStringLiteral("- buy milk"));
    QTest::qWait(500);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(500);
    typeSlowly(QStringLiteral("write code"));
    QTest::qWait(300);

    EXPECT_EQ(field->text(), QStringLiteral("# plan\n- buy milk\n- write code"));
    page.reset();
}

} // namespace
