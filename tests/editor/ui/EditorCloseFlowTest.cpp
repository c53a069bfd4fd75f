/*
 * Drives a real editor page in a RootApp window through closing with unsaved typing, over a SQLite
 * store that a second connection can lock. The parameterized test types words, takes the lock,
 * closes the window and answers the confirm dialog once per listed button, then compares the close
 * count, the window's visibility and the stored note with the case. A case that keeps the window
 * open closes it again with the lock released, so the kept words must still reach the store. A
 * separate test covers a store that is free, where no dialog may appear.
 */
#include "EditorUiFixture.h"

#include "core/ui/DesktopWindow.h"
#include "core/ui/RootApp.h"
#include "core/ui/Toast.h"
#include "editor/ui/EditorCloseHooks.h"
#include "editor/ui/EditorConfirmDialog.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/PreviewPageParts.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace editorui;

namespace {

const QString kStored = QStringLiteral("# 日记\n第一段");
// The words go after the last line, so the full text expected later is simply kStored + kTyped.
const QString kTyped = QStringLiteral(" more words");

// One answer to the question after a failed save; the store's lock is taken away first when
// unlockFirst is set.
struct Answer
{
    // UTF-8 label, compared for an exact match with the text of the dialog's buttons.
    const char *button;
    bool unlockFirst = false;
};

struct CloseFlowCase
{
    const char *name;
    std::vector<Answer> answers;
    // Whether the window has closed once the last answer is given.
    bool closes;
    bool stored;  // the typed words are in diary.db afterwards
};

// The window as main builds it: the root application with the editor route and the desktop
// window's close handling with the editor's hooks, over a real diary.db. Another connection
// holding the write lock makes every save fail the way a busy or read-only store does.
class EditorCloseFlowTest : public ::testing::TestWithParam<CloseFlowCase>
{
protected:
    void SetUp() override
    {
        // Closing the only window would otherwise ask the application to quit in the middle of the
        // run; the old value is kept for TearDown.
        m_quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        root = std::make_unique<RootApp>(env.registry);
        EditorPageParts parts;
        addPreviewPageParts(parts, env.registry);
        registerEditorPage(*root, std::move(parts));
        DesktopWindow::Options options;
        addEditorCloseHooks(options, env.registry);
        // Has to be set before the options are moved into setUpDesktopWindow. The tests read this
        // counter as the sign that a close went through.
        options.afterClose = [this] { ++closes; };
        desktop = setUpDesktopWindow(*root, env.registry, std::move(options));
        ASSERT_NE(desktop, nullptr);
        // The spy exists before start(), so a signal sent during start() is counted too.
        QSignalSpy shown(desktop, &DesktopWindow::shown);
        root->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 5000));

        EditRouteArgs args;
        noteId = env.storeNote(kStored);
        args.id = noteId;
        ASSERT_TRUE(root->pushEditor(args));
        page = qobject_cast<EditorPage *>(root->currentPage());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->isReady(); }, 5000));
        settle();
    }

    // Dropping the connection first ends its open transaction, so a test that stopped halfway does
    // not leave the store locked while the window is destroyed.
    void TearDown() override
    {
        locker.reset();
        root.reset();
        QGuiApplication::setQuitOnLastWindowClosed(m_quitOnLastWindow);
    }

    // A failed ASSERT here leaves only this helper, not the test. The test compares the field's
    // text right after the call and stops there.
    void typeAtTheEnd(const QString &text)
    {
        EditorTextField *field = page->editorField();
        root->activateWindow();
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
        // Ctrl+End goes to the end of the document; End alone would stop at the end of the current
        // line, and kStored has two.
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    void lockTheStore()
    {
        locker = std::make_unique<SQLite::Database>(env.database->databasePath().toStdString(),
                                                    SQLite::OPEN_READWRITE);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the first
        // write.
        locker->exec("BEGIN IMMEDIATE");
    }

    // Does nothing when no lock is held, so the test can call it after a case that has already
    // unlocked.
    void unlockTheStore()
    {
        if (locker)
            locker->exec("ROLLBACK");
        locker.reset();
    }

    // Uses EXPECT because a function that returns a value can't use ASSERT. After a timeout the
    // result may be null, which the caller must check.
    EditorConfirmDialog *waitForQuestion()
    {
        EditorConfirmDialog *dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = root->findChild<EditorConfirmDialog *>();
                return dialog && dialog->isVisible();
            },
            5000));
        return dialog;
    }

    // Reads from the database and not from the page. A missing note gives an empty string, which
    // equals neither kStored nor the typed text, so the comparisons fail.
    QString storedContent()
    {
        const std::optional<Note> note = awaitFuture(env.database->getNote(noteId));
        return note ? note->content : QString();
    }

    EditorUiEnv env;
    // Declared after env, so it is destroyed before the registry it was built with.
    std::unique_ptr<RootApp> root;
    DesktopWindow *desktop = nullptr;
    EditorPage *page = nullptr;
    QString noteId;
    // Non-null exactly while the other connection is open with its transaction.
    std::unique_ptr<SQLite::Database> locker;
    int closes = 0;

private:
    bool m_quitOnLastWindow = true;
};

TEST_P(EditorCloseFlowTest, FailedSaveAtCloseKeepsTheWordsUntilSavedOrDiscarded)
{
    const CloseFlowCase &c = GetParam();
    typeAtTheEnd(kTyped);
    const QString typed = kStored + kTyped;
    ASSERT_EQ(page->editorField()->text(), typed);
    lockTheStore();

    root->close();
    // With the two retries, the first click meets the lock still held and brings the question
    // back; the second releases the lock before the click, so the save succeeds, closes becomes 1
    // and the typed text is stored.
    for (const Answer &answer : c.answers) {
        SCOPED_TRACE(answer.button);
        EditorConfirmDialog *dialog = waitForQuestion();
        ASSERT_NE(dialog, nullptr);
        // The window is back with the text, the storage error and the question.
        EXPECT_TRUE(root->isVisible());
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(page->editorField()->text(), typed);
        const auto *toast = root->findChild<ToastWidget *>();
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->title(), QStringLiteral("存储错误"));
        EXPECT_FALSE(toast->message().isEmpty());
        const auto *message = dialog->findChild<QLabel *>(QStringLiteral("editorConfirmMessage"));
        ASSERT_NE(message, nullptr);
        // The dialog has to repeat the toast's message, whatever the wording of the storage error
        // is.
        EXPECT_TRUE(message->text().contains(toast->message())) << message->text().toStdString();
        QStringList buttons;
        QPushButton *chosen = nullptr;
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            buttons.append(b->text());
            if (b->text() == QString::fromUtf8(answer.button))
                chosen = b;
        }
        // Compares the order of the buttons as well as their labels, and fails on an extra one.
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("放弃更改并关闭"), QStringLiteral("重试")}));
        ASSERT_NE(chosen, nullptr);

        // Must come before the click, which may start the new save right away.
        if (answer.unlockFirst)
            unlockTheStore();
        QTest::mouseClick(chosen, Qt::LeftButton);
        // The answered question goes before the next one comes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible() || closes > 0; }, 5000));
        settle();
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return (closes > 0) == c.closes; }, 5000));
    // For a case that stays open the wait above is satisfied at once, so this pause gives an
    // unwanted late close time to show up.
    settle(50);
    EXPECT_EQ(closes, c.closes ? 1 : 0);
    EXPECT_EQ(root->isVisible(), !c.closes);
    // Cancel and discard get here with the lock still held; the second close below needs it gone
    // to save.
    unlockTheStore();
    EXPECT_EQ(storedContent(), c.stored ? typed : kStored);

    if (!c.closes) {
        // Kept open: the words are still there, and the next close with the store back saves
        // them and closes.
        EXPECT_EQ(page->editorField()->text(), typed);
        EXPECT_FALSE(desktop->isClosing());
        root->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 5000));
        EXPECT_EQ(storedContent(), typed);
    }
}

// An answer with a label alone leaves unlockFirst false, so the lock outlasts both the cancel and
// the discard.
const CloseFlowCase closeFlowCases[] = {
    {"CancelKeepsTheWindowAndTheText", {{"取消"}}, false, false},
    {"RetryWhileFailingAsksAgainThenSaves", {{"重试"}, {"重试", true}}, true, true},
    {"DiscardClosesWithoutTheChanges", {{"放弃更改并关闭"}}, true, false},
};

// The name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Answers, EditorCloseFlowTest, ::testing::ValuesIn(closeFlowCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A note that saves closes the window at once, with no question.
TEST(EditorCloseFlow, SavedNoteClosesWithoutAQuestion)
{
    EditorUiEnv env;
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    {
        // The inner block destroys the window before the quit setting is put back.
        RootApp root(env.registry);
        registerEditorPage(root);
        DesktopWindow::Options options;
        addEditorCloseHooks(options, env.registry);
        int closes = 0;
        options.afterClose = [&] { ++closes; };
        DesktopWindow *desktop = setUpDesktopWindow(root, env.registry, std::move(options));
        QSignalSpy shown(desktop, &DesktopWindow::shown);
        root.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 5000));
        EditRouteArgs args;
        args.id = env.storeNote(kStored);
        ASSERT_TRUE(root.pushEditor(args));
        auto *page = qobject_cast<EditorPage *>(root.currentPage());
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->isReady(); }, 5000));
        page->controller()->previewMode.set(false);
        root.activateWindow();
        page->editorField()->setFocus();
        QTest::keyClick(page->editorField(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(page->editorField(), kTyped);

        root.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 5000));
        // Looks for a dialog object at all, visible or not.
        EXPECT_EQ(root.findChild<EditorConfirmDialog *>(), nullptr);
        EXPECT_EQ(awaitFuture(env.database->getNote(*args.id))->content, kStored + kTyped);
    }
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
}

} // namespace
