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
