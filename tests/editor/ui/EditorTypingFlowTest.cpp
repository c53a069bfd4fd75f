#include "EditorUiFixture.h"

#include "editor/ui/EditorTextField.h"

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// A typed list item is kept when Enter continues it, before and after its undo snapshot.
TEST(EditorTypingFlow, EnterAfterTypingAListItemKeepsTheLine)
{
    EditorUiEnv env;
    auto controller = std::make_unique<EditorController>(env.registry);
    controller->startUp();
    auto field = std::make_unique<EditorTextField>();
    field->resize(600, 400);
    field->setController(controller.get());
    field->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(field.get()));

    Note note;
    note.notebookId = kDefaultNotebookId;
    ASSERT_TRUE(awaitFuture(controller->openNote(std::nullopt, false, note, true, std::nullopt, std::nullopt)));
    field->setFocus();

    QTest::keyClicks(field.get(), QStringLiteral("# plan"));
    QTest::keyClick(field.get(), Qt::Key_Return);
    QTest::keyClicks(field.get(), QStringLiteral("- buy milk"));
    // Past the snapshot delay, so the typed line is its own undo step before Enter.
    QTest::qWait(700);
    QTest::keyClick(field.get(), Qt::Key_Return);
    QTest::keyClicks(field.get(), QStringLiteral("write code"));

    const QString expected = QStringLiteral("# plan\n- buy milk\n- write code");
    EXPECT_EQ(field->text(), expected);
    EXPECT_EQ(controller->text(), expected);

    field.reset();
    QFuture<void> writes = controller->whenWritesDone();
    controller->shutDown();
    controller.reset();
    awaitFuture(writes);
}

} // namespace

#include "editor/ui/EditorPage.h"
#include "editor/ui/PreviewPageParts.h"

namespace {

// The same on the whole page, with the preview following the caret.
TEST(EditorTypingFlow, EnterOnThePageWithPreviewKeepsTheLine)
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
