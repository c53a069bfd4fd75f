#include "editor/preview/PreviewModelBuilder.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// A table row the parser needs time for (quadratic in the columns).
QString wideTableRow(int columns)
{
    QString header;
    QString rule;
    for (int i = 0; i < columns; ++i) {
        header += QStringLiteral("|c%1").arg(i);
        rule += QStringLiteral("|-");
    }
    return header + QStringLiteral("|\n") + rule + u'|';
}

class PreviewModelBuilderTest : public ::testing::Test
{
protected:
    PreviewModelBuilderTest() { pool.setMaxThreadCount(1); }
    ~PreviewModelBuilderTest() override
    {
        release();
        pool.waitForDone();
    }

    // Keeps the worker busy until release(), so that every job waits behind it.
    void holdWorker()
    {
        pool.start([this] { gate.acquire(); });
        held = true;
    }
    void release()
    {
        if (held)
            gate.release();
        held = false;
    }

    PreviewModelBuilder::Request request(const QString &text, const QStringList &keywords = {}) const
    {
        return {text, config, QStringLiteral("key"), keywords, -1};
    }

    static int pendingBlocks(const PreviewRenderResult &result)
    {
        int n = 0;
        for (const PreviewBlock &b : result.blocks)
            n += b.pending ? 1 : 0;
        return n;
    }

    // Renders until no block is pending (each built() asks for a new render, as the pane does).
    PreviewRenderResult renderUntilBuilt(const QString &text, const QStringList &keywords = {})
    {
        std::optional<PreviewRenderResult> last = builder.render(request(text, keywords));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (!builder.isBuilding() && last && pendingBlocks(*last) == 0)
                    return true;
                if (std::optional<PreviewRenderResult> next = builder.render(request(text, keywords)))
                    last = std::move(next);
                return false;
            },
            120000));
        return last.value_or(PreviewRenderResult{});
    }

    QThreadPool pool;
    QSemaphore gate;
    bool held = false;
    PreviewRenderConfig config = buildPreviewConfig(previewTextStyle(QString(), 16));
    PreviewModelBuilder builder{nullptr, &pool};
};

TEST_F(PreviewModelBuilderTest, ALargeChunkIsPendingUntilTheWorkerBuiltIt)
{
    const QString text = QStringLiteral("# 标题\n\n") + wideTableRow(3000) + QStringLiteral("\n\n尾段");
    QSignalSpy built(&builder, &PreviewModelBuilder::built);
    holdWorker();
    const std::optional<PreviewRenderResult> first = builder.render(request(text));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->blocks.size(), 3);
    EXPECT_FALSE(first->blocks[0].pending);
    EXPECT_TRUE(first->blocks[1].pending);
    EXPECT_EQ(first->blocks[1].firstLine, 2);
    EXPECT_EQ(first->blocks[1].lastLine, 3);
    EXPECT_FALSE(first->blocks[2].pending);
    EXPECT_TRUE(builder.isBuilding());
    EXPECT_EQ(builder.pendingChunkCount(), 1);

    release();
    ASSERT_TRUE(built.wait(120000));
    const std::optional<PreviewRenderResult> second = builder.render(request(text));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->blocks.size(), 3);
    EXPECT_EQ(pendingBlocks(*second), 0);
    EXPECT_EQ(second->blocks[1].view->kind, PreviewNodeKind::Table);
    EXPECT_EQ(second->blocks[1].firstLine, 2);
    EXPECT_FALSE(builder.isBuilding());
    // The built chunk is now an ordinary cache entry: the next render hits every chunk.
    const std::optional<PreviewRenderResult> third = builder.render(request(text));
    EXPECT_EQ(builder.cache().hits, 3);
    EXPECT_EQ(builder.cache().misses, 0);
    EXPECT_EQ(third->blocks[1].view, second->blocks[1].view);
}

TEST_F(PreviewModelBuilderTest, AResultForTextThatChangedMeanwhileIsDropped)
{
    builder.setBudget({8, 8});  // every chunk of more than 8 characters goes to the worker
    const QString before = QStringLiteral("第一段：还没改过的很长的一段文字");
    const QString after = QStringLiteral("第一段：已经改过的很长的一段文字，多了几个字");
    holdWorker();
    ASSERT_TRUE(builder.render(request(before)));
    // The text changes before the worker's answer comes.
    const std::optional<PreviewRenderResult> changed = builder.render(request(after));
    ASSERT_TRUE(changed);
    EXPECT_EQ(pendingBlocks(*changed), 1);
    release();

    const PreviewRenderResult done = renderUntilBuilt(after);
    EXPECT_GE(builder.discardedCount(), 1);
    ASSERT_EQ(done.blocks.size(), 1);
    EXPECT_EQ(done.blocks[0].view->plainText(), after);
    EXPECT_EQ(builder.cache().chunks.size(), 1);
    EXPECT_TRUE(builder.cache().chunks.contains(after));
}

TEST_F(PreviewModelBuilderTest, SmallChunksRenderAtOnce)
{
    QSignalSpy built(&builder, &PreviewModelBuilder::built);
    const std::optional<PreviewRenderResult> result = builder.render(request(QStringLiteral("# 标题\n\n正文\n\n- 一\n- 二")));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->blocks.size(), 3);
    EXPECT_EQ(pendingBlocks(*result), 0);
    EXPECT_FALSE(builder.isBuilding());
    QCoreApplication::processEvents();
    EXPECT_EQ(built.count(), 0);
}

// With search keywords every chunk must be seen in one pass; a large note goes to the worker
// whole, shows pending blocks first and keeps what it showed while a newer render is built.
TEST_F(PreviewModelBuilderTest, SearchRendersOfLargeNotesRunOnTheWorker)
{
    builder.setBudget({64, 64});
    QStringList paragraphs;
    for (int i = 0; i < 20; ++i)
        paragraphs.append(QStringLiteral("第%1段 关键 文字").arg(i));
    const QString text = paragraphs.join(QStringLiteral("\n\n"));
    holdWorker();
    const std::optional<PreviewRenderResult> first = builder.render(request(text, {QStringLiteral("关键")}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->blocks.size(), 20);
    EXPECT_EQ(pendingBlocks(*first), 20);
    EXPECT_EQ(first->hitCount, 0);
    // A second keyword before the first answer: nothing new to show, and the first answer is
    // dropped when it comes.
    EXPECT_FALSE(builder.render(request(text, {QStringLiteral("文字")})));
    release();

    const PreviewRenderResult done = renderUntilBuilt(text, {QStringLiteral("文字")});
    EXPECT_EQ(pendingBlocks(done), 0);
    EXPECT_EQ(done.hitCount, 20);
    EXPECT_EQ(done.hitToBlock.size(), 20);
    EXPECT_GE(builder.discardedCount(), 1);
}

}  // namespace
