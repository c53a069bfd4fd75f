/*
 * Renders notes through one PreviewRenderCache and checks what is reused between renders. A
 * chunk's text decides whether its parsed view is reused, while the config key decides whether the
 * cache keeps anything at all. Views may be shared by equal chunks, but each occurrence has its
 * own memo, which remembers the item built for it. The misses and hits counters describe the
 * latest render that used the cache, so the expected values don't add up over a test. Search and
 * reference definitions go past the cache, which shows as null memos and unchanged counters.
 */
#include "editor/preview/PreviewRenderer.h"
#include "editor/preview/SearchHighlighter.h"

#include <gtest/gtest.h>

#include <QObject>

namespace {

class PreviewRenderCacheTest : public testing::Test
{
protected:
    // The key is passed separately from config and isn't derived from it here, so a test can
    // change one and keep the other.
    QList<PreviewBlock> render(const QString &text, const QString &key = QStringLiteral("noto|16|a|b|20"))
    {
        return renderMarkdownBlocks(text, cache, config, key);
    }

    // Blank lines make each paragraph a chunk, and the number makes each text unique, so a first
    // render has 40 misses and no hits.
    static QString longNote()
    {
        QStringList parts;
        for (int i = 0; i < 40; ++i)
            parts << QStringLiteral("Paragraph %1 with some words.").arg(i);
        return parts.join(QStringLiteral("\n\n"));
    }

    // Lives as long as one test, so consecutive render() calls in a test share it and other tests
    // start with an empty one.
    PreviewRenderCache cache;
    PreviewRenderConfig config = buildPreviewConfig(previewTextStyle(QStringLiteral("Noto Sans"), 16));
};

TEST_F(PreviewRenderCacheTest, OneEditReparsesOneChunk)
{
    const QString note = longNote();
    const QList<PreviewBlock> first = render(note);
    EXPECT_EQ(cache.misses, 40);
    EXPECT_EQ(cache.hits, 0);

    QString edited = note;
    edited.replace(QStringLiteral("Paragraph 17 "), QStringLiteral("Paragraph 17x "));
    const QList<PreviewBlock> second = render(edited);
    // One changed chunk gives 1 miss and 39 hits. The 40 misses of the first render are no longer
    // counted.
    EXPECT_EQ(cache.misses, 1);
    EXPECT_EQ(cache.hits, 39);
    ASSERT_EQ(second.size(), 40);
    for (int i = 0; i < 40; ++i) {
        if (i == 17) {
            // Views and memos are compared by identity. Keeping the first list alive also keeps
            // its entries available for the comparison.
            EXPECT_NE(second[i].view, first[i].view);
            EXPECT_NE(second[i].memo, first[i].memo);
        } else {
            EXPECT_EQ(second[i].view, first[i].view) << i;
            EXPECT_EQ(second[i].memo, first[i].memo) << i;
        }
    }
    EXPECT_EQ(cache.chunks.size(), 40);  // the old text of paragraph 17 is gone
}

TEST_F(PreviewRenderCacheTest, LinesMoveWithoutReparsing)
{
    render(QStringLiteral("a\n\nb\n\nc"));
    const QList<PreviewBlock> blocks = render(QStringLiteral("new\n\n\n\na\n\nb\n\nc"));
    EXPECT_EQ(cache.misses, 1);
    EXPECT_EQ(cache.hits, 3);
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks[1].firstLine, 4);
    EXPECT_EQ(blocks[3].firstLine, 8);
    // Three blank lines at font size 16 and factor 1.6 give 76.8.
    EXPECT_DOUBLE_EQ(blocks[0].bottomSpacing, 3 * 16 * 1.6);
}

TEST_F(PreviewRenderCacheTest, ConfigChangeEmptiesTheCache)
{
    const QString note = longNote();
    const QList<PreviewBlock> first = render(note);
    // The config object stays the same and only the key differs, so the key alone must empty the
    // cache.
    const QList<PreviewBlock> second = render(note, QStringLiteral("noto|18|a|b|20"));
    EXPECT_EQ(cache.misses, 40);
    EXPECT_EQ(cache.hits, 0);
    EXPECT_EQ(cache.configKey, QStringLiteral("noto|18|a|b|20"));
    EXPECT_NE(second[0].view, first[0].view);
}

TEST_F(PreviewRenderCacheTest, IdenticalChunksShareViewsButNeverItems)
{
    // The blank line before each "---" matters: directly under "same" it would turn that text into
    // a heading instead of being a thematic break.
    const QString note = QStringLiteral("same\n\n---\n\nsame\n\n---\n\nsame");
    const QList<PreviewBlock> first = render(note);
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(cache.misses, 2);  // repeated texts reuse the view parsed for their first occurrence
    EXPECT_EQ(cache.hits, 3);
    EXPECT_EQ(first[0].view, first[2].view);
    EXPECT_NE(first[0].memo, first[2].memo);
    EXPECT_NE(first[2].memo, first[4].memo);
    EXPECT_NE(first[1].memo, first[3].memo);

    // Items built for each occurrence come back to the same occurrence.
    QObject a, b, c;
    // Each memo stores an item with the spacing it was built for. The three objects live on the
    // stack and are destroyed before the fixture's cache, so a memo must neither delete its item
    // nor rely on it staying alive.
    first[0].memo->store(&a, first[0].bottomSpacing);
    first[2].memo->store(&b, first[2].bottomSpacing);
    first[4].memo->store(&c, first[4].bottomSpacing);
    const QList<PreviewBlock> second = render(note);
    EXPECT_EQ(cache.hits, 5);
    EXPECT_EQ(second[0].memo->itemFor(second[0].bottomSpacing), &a);
    EXPECT_EQ(second[2].memo->itemFor(second[2].bottomSpacing), &b);
    EXPECT_EQ(second[4].memo->itemFor(second[4].bottomSpacing), &c);

    // A third occurrence gets a memo of its own.
    const QList<PreviewBlock> third = render(note + QStringLiteral("\n\nsame"));
    // The blocks are now same, ---, same, ---, same, same, so index 5 is the fourth "same". The
    // memos are handed out in order of occurrence, and only the new one starts empty.
    ASSERT_EQ(third.size(), 6);
    EXPECT_EQ(third[5].view, third[0].view);
    EXPECT_EQ(third[5].memo->itemFor(third[5].bottomSpacing), nullptr);
    EXPECT_EQ(third[4].memo, second[4].memo);
    // The spacing comes from the second render on purpose. Block 4 was last there and had spacing
    // 0, but now a blank line follows it, so its current spacing of 25.6 would not match the
    // stored item.
    EXPECT_EQ(third[4].memo->itemFor(second[4].bottomSpacing), &c);
}

TEST(PreviewItemMemo, ItemIsReusedOnlyWithTheSameSpacingAndWhileItLives)
{
    PreviewItemMemo memo;
    EXPECT_EQ(memo.itemFor(0), nullptr);
    auto *item = new QObject;
    memo.store(item, 25.6);
    EXPECT_EQ(memo.itemFor(25.6), item);
    EXPECT_EQ(memo.itemFor(0), nullptr);
    // The item is deleted behind the memo's back, and the memo must then answer null, not the old
    // address, even for the matching spacing.
    delete item;
    EXPECT_EQ(memo.itemFor(25.6), nullptr);
}

TEST_F(PreviewRenderCacheTest, SearchBypassesTheCache)
{
    const QString note = QStringLiteral("ab ab\n\nnone\n\nx ab");
    render(note);
    const auto before = cache.chunks;
    EXPECT_EQ(cache.misses, 3);

    SearchHighlighter highlighter({QStringLiteral("ab")});
    QList<int> hitBlocks;
    // Passing the cache's own key rules out a key change, so the highlighter is the only reason
    // for the bypass.
    const QList<PreviewBlock> blocks = renderMarkdownBlocks(
        note, cache, config, cache.configKey, &highlighter, [&hitBlocks](const QList<int> &b) { hitBlocks = b; });
    // One entry per hit, not per block: block 0 holds two hits and appears twice, and block 1 has
    // none and is left out.
    EXPECT_EQ(hitBlocks, (QList<int>{0, 0, 2}));
    EXPECT_EQ(highlighter.hitCount(), 3);
    EXPECT_EQ(cache.misses, 3);  // counters and chunks of the last cached render stay
    EXPECT_EQ(cache.chunks.keys(), before.keys());
    for (const PreviewBlock &b : blocks)
        EXPECT_EQ(b.memo, nullptr);
}

TEST_F(PreviewRenderCacheTest, ReferenceDefinitionsBypassTheCache)
{
    const QList<PreviewBlock> blocks = render(QStringLiteral("[x]: https://a.b\n\nuse [x]"));
    EXPECT_EQ(cache.misses, 0);
    EXPECT_TRUE(cache.chunks.isEmpty());
    // The definition itself makes no block. The link in the other chunk resolves only because the
    // definition is known outside its own chunk.
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].memo, nullptr);
    ASSERT_FALSE(blocks[0].view->inlines.isEmpty());
    bool linked = false;
    for (const PreviewInline &run : blocks[0].view->inlines)
        linked = linked || (run.has(InlineStyle::Link) && run.url == QStringLiteral("https://a.b"));
    EXPECT_TRUE(linked);
}

TEST_F(PreviewRenderCacheTest, DefinitionAfterLoneCarriageReturnIsFound)
{
    // A lone carriage return ends a line in Markdown, so two in a row separate chunks. Looking for
    // line feeds only would miss the definition.
    const QList<PreviewBlock> blocks = render(QStringLiteral("text\r\r[x]: https://a.b\r\ruse [x]"));
    EXPECT_TRUE(cache.chunks.isEmpty());
    ASSERT_EQ(blocks.size(), 2);
    bool linked = false;
    for (const PreviewInline &run : blocks[1].view->inlines)
        linked = linked || (run.has(InlineStyle::Link) && run.url == QStringLiteral("https://a.b"));
    EXPECT_TRUE(linked);
}

TEST(PreviewRender, HitsMapToBlocksInOrder)
{
    PreviewRenderCache cache;
    const PreviewRenderConfig config = buildPreviewConfig(previewTextStyle(QString(), 16));
    const PreviewRenderResult result =
        renderPreview(QStringLiteral("# ab\n\nnone\n\n- ab\n- x *ab* ab\n\n| ab |\n|---|\n| ab |"), cache, config,
                      QStringLiteral("k"), {QStringLiteral("ab")}, 2);
    ASSERT_TRUE(result.highlighter);
    EXPECT_EQ(result.hitCount, 6);
    // The heading has hit 0, the list hits 1 to 3 (one in its first item, two in the second), and
    // the table hits 4 and 5 in its header and body cells. "none" is block 1 and has no entry.
    EXPECT_EQ(result.hitToBlock, (QList<int>{0, 2, 2, 2, 3, 3}));
    EXPECT_EQ(result.blocksWithHits, (QSet<int>{0, 2, 3}));
    EXPECT_EQ(result.highlighter->currentHitIndex(), 2);

    // An empty keyword list yields no highlighter at all, though the text would match the earlier
    // keyword.
    const PreviewRenderResult none = renderPreview(QStringLiteral("ab"), cache, config, QStringLiteral("k"), {}, -1);
    EXPECT_FALSE(none.highlighter);
    EXPECT_EQ(none.hitCount, 0);
    EXPECT_TRUE(none.hitToBlock.isEmpty());
}

TEST(PreviewConfigKey, JoinsFiveValuesWithTheWidthBucket)
{
    EXPECT_EQ(previewConfigKey(QStringLiteral("noto_sans"), 16, QStringLiteral("#FFFFFF"), QStringLiteral("#1976D2"), 1280),
              QStringLiteral("noto_sans|16|#FFFFFF|#1976D2|20"));
    // The expected buckets fit a width of 64: 1280 / 64 is 20, 1311 / 64 is 20.48 and stays in 20,
    // and 1344 / 64 is 21. The size keeps its fraction as 15.5, while a whole 16 is written
    // without one.
    EXPECT_EQ(previewConfigKey(QStringLiteral("f"), 15.5, QStringLiteral("a"), QStringLiteral("b"), 1311),
              QStringLiteral("f|15.5|a|b|20"));
    EXPECT_NE(previewConfigKey(QStringLiteral("f"), 16, QStringLiteral("a"), QStringLiteral("b"), 1280),
              previewConfigKey(QStringLiteral("f"), 16, QStringLiteral("a"), QStringLiteral("b"), 1344));
}

}  // namespace
