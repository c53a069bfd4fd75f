// Leaving the editor page as the application builds it, with mouse clicks on "返回" and key
// events to the focused field: the page goes, the text is stored, nothing runs on after it.

#include "EditorPageFixture.h"

#include "store/DatabaseService.h"

#include <QToolButton>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

class EditorPageLeaveTest : public ::testing::Test
{
protected:
    // The note the home page's "添加" makes before it opens the editor on it.
    EditRouteArgs newNoteArgs()
    {
        EditRouteArgs args;
        args.id = env.storeNote(QString(), QString());
        args.isNew = true;
        return args;
    }

    bool clickBackAndWaitForHome(AppEditorPage &app)
    {
        QPointer<EditorPage> page = app.page();
        if (!page)
            return false;
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return app.root().currentRoute() == Routes::home && !page; }, 10000);
    }

    QString storedContent(const QString &id)
    {
        const std::optional<Note> note = awaitFuture(env.database->getNote(id));
        return note ? note->content : QStringLiteral("<gone>");
    }

    // Holds the store's worker until released: every job queued after it waits, as a save on a
    // slow disk does.
    void stallTheStore()
    {
        auto release = std::make_shared<std::atomic<bool>>(false);
        m_release = release;
        m_stall = env.database->run([release](SQLite::Database &) {
            while (!release->load())
                QThread::msleep(2);
            return 0;
        });
    }

    void releaseTheStore()
    {
        if (m_release)
            m_release->store(true);
        m_stall.waitForFinished();
    }

    void TearDown() override { releaseTheStore(); }

    AppPageEnv env;

private:
    std::shared_ptr<std::atomic<bool>> m_release;
    QFuture<int> m_stall;
};

// 添加, type, ← 返回 without 保存, again and again: each note keeps what was typed.
TEST_F(EditorPageLeaveTest, NewNoteTypeBackManyTimes)
{
    AppEditorPage app(env);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const EditRouteArgs args = newNoteArgs();
        ASSERT_TRUE(app.open(args));
        typeSteps({typed(QStringLiteral("n%1").arg(round))}, round % 3 == 0 ? 0 : 5);
        ASSERT_TRUE(clickBackAndWaitForHome(app));
        EXPECT_EQ(storedContent(*args.id), QStringLiteral("n%1").arg(round));
    }
}

// An existing note: typed words at its end, then ← 返回.
TEST_F(EditorPageLeaveTest, StoredNoteTypeBack)
{
    AppEditorPage app(env);
    EditRouteArgs args;
    args.id = env.storeNote(QStringLiteral("# 日记\n正文"));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(app.open(args));
        typeSteps({key(Qt::Key_End, Qt::ControlModifier), typed(QStringLiteral(" x"))}, 0);
        ASSERT_TRUE(clickBackAndWaitForHome(app));
    }
    EXPECT_EQ(storedContent(*args.id), QStringLiteral("# 日记\n正文 x x x x x"));
}

// ← 返回 while the save waits on the store: the page stays until the words are stored, a second
// click changes nothing, then it goes.
TEST_F(EditorPageLeaveTest, BackWhileASlowSaveRuns)
{
    AppEditorPage app(env);
    const EditRouteArgs args = newNoteArgs();
    ASSERT_TRUE(app.open(args));
    typeSteps({typed(QStringLiteral("slow"))});
    QPointer<EditorPage> page = app.page();
    stallTheStore();
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTest::qWait(100);
    ASSERT_TRUE(page);
    EXPECT_EQ(app.root().currentRoute(), Routes::diaryEdit);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    releaseTheStore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.root().currentRoute() == Routes::home && !page; }, 10000));
    EXPECT_EQ(storedContent(*args.id), QStringLiteral("slow"));
}

// The page is closed (its window goes) while the save it started on ← 返回 still waits: the save
// finishes on its own and nothing of the page is touched.
TEST_F(EditorPageLeaveTest, PageClosedWhileItsSaveRuns)
{
    const EditRouteArgs args = newNoteArgs();
    {
        AppEditorPage app(env);
        ASSERT_TRUE(app.open(args));
        typeSteps({typed(QStringLiteral("kept"))});
        stallTheStore();
        QTest::mouseClick(app.page()->backButton(), Qt::LeftButton);
        QTest::qWait(50);
    }
    releaseTheStore();
    QTest::qWait(200);
    EXPECT_EQ(storedContent(*args.id), QStringLiteral("kept"));
}

} // namespace
