#pragma once

#include "editor/PositionSync.h"
#include "editor/preview/PreviewConfig.h"
#include "editor/preview/PreviewRenderer.h"
#include "editor/ui/PreviewBlockLayout.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class AttachmentImageResolver;
class CodeHighlighter;
class PreviewBlockTapDetector;
class PreviewPane;

// The list item of one preview block: its layout at the pane's width, with the block's bottom
// spacing below it. The block's memo points at it so that an unchanged block keeps its item.
class PreviewPaneItem : public QObject
{
    Q_OBJECT
public:
    PreviewPaneItem(PreviewPane *pane, double bottomSpacing);

    double bottomSpacing() const { return m_bottomSpacing; }
    // The block's layout; none until the item is first laid out.
    const PreviewBlockLayout *layout() const { return m_layout.get(); }
    double height() const { return (m_layout ? m_layout->height() : 0) + m_bottomSpacing; }
    // How often the item was laid out.
    int layoutCount() const { return m_layoutCount; }

private:
    friend class PreviewPane;

    double m_bottomSpacing = 0;
    std::unique_ptr<PreviewBlockLayout> m_layout;
    double m_width = -1;
    quint64 m_generation = 0;
    int m_layoutCount = 0;
};

// The rendered note as a virtualised vertical list with one item per preview block: only the
// items within 1,600 pixels of the viewport are laid out, the others stand in by an estimate of
// their height until they come near. Taps on a block are reported with their fraction of the
// block's height; links open only for http, https and mailto; code blocks copy their text.
class PreviewPane : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr double inset = 8;
    static constexpr double buildMargin = 1600;
    static constexpr double releaseMargin = 6400;

    explicit PreviewPane(QWidget *parent = nullptr);
    ~PreviewPane() override;

    // Styles of text, code blocks and images; a change lays every item out again (now, or with
    // the next setBlocks when relayout is false).
    void setRenderConfig(const PreviewRenderConfig &config, bool relayout = true);
    // Images: only what the resolver accepts is loaded.
    void setImageResolver(std::shared_ptr<AttachmentImageResolver> resolver);

    // Shows a render. Blocks whose memo holds an item of this pane built with the same bottom
    // spacing keep that item.
    void setBlocks(const QList<PreviewBlock> &blocks, std::shared_ptr<SearchHighlighter> highlighter = {},
                   const QSet<int> &blocksWithHits = {});
    const QList<PreviewBlock> &blocks() const { return m_blocks; }
    int blockCount() const { return int(m_blocks.size()); }
    // The search hit drawn on amber; -1 for none.
    void setCurrentHit(int hitIndex);
    int currentHit() const;

    // Sync geometry.
    QList<PreviewLineRange> blockLines() const;
    // Items laid out around the viewport, edges as fractions of the viewport height.
    QList<PreviewItemPosition> itemPositions() const;
    bool isLaidOut() const { return m_laidOut; }
    double viewportHeight() const;
    double scrollOffset() const;
    void setScrollOffset(double offset);
    void scrollBy(double pixels);
    // Brings the item's top to the top of the viewport.
    void jumpToItem(int index);

    // Items and their places (viewport coordinates), for the views around the pane and tests.
    PreviewPaneItem *itemAt(int index) const;
    int builtItemCount() const;
    QRectF itemRect(int index) const;
    int blockAt(double viewportY) const;
    // Lays out the items near the viewport now (it happens on its own when shown or scrolled).
    void layoutItems();
    // Long texts of the blocks laid out so far, reused when a block is laid out again.
    const PreviewTextLayoutCache &textLayoutCache() const { return *m_context.textLayouts; }

Q_SIGNALS:
    void blockTapped(int blockIndex, double fraction);
    void imageActivated(const QString &file);
    // A link that does not open outside (attachment, fragment or inert target).
    void linkActivated(const QString &url);
    // The items near the viewport were laid out (heights may have changed).
    void itemsLaidOut();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    double contentWidth() const;
    double estimateHeight(int index) const;
    double topOf(int index) const;
    double totalHeight() const;
    void updateTops() const;
    void updateScrollRange();
    void layOutItem(int index);
    void layoutAround(std::optional<int> anchorIndex, double anchorDelta);
    void releaseFarItems();
    PreviewHit hitAtViewport(const QPointF &pos, int *blockIndex = nullptr) const;
    void activate(const PreviewHit &hit);
    void copyCode(const QString &code);
    void onHighlightReady();
    QFuture<void> relayOutAfter(QFuture<CodeHighlight> highlighting);
    QImage loadImage(const QString &file, int decodeWidth);
    std::optional<CodeHighlight> highlightFor(const QString &language, const QString &code);

    PreviewLayoutContext m_context;
    quint64 m_generation = 1;
    QList<PreviewBlock> m_blocks;
    std::vector<QPointer<PreviewPaneItem>> m_items;
    std::vector<double> m_heights;
    mutable std::vector<double> m_tops;  // prefix sums of m_heights, size + 1
    mutable bool m_topsDirty = true;
    std::shared_ptr<SearchHighlighter> m_highlighter;
    QSet<int> m_blocksWithHits;
    int m_currentHit = -1;
    bool m_laidOut = false;
    bool m_inLayout = false;

    std::shared_ptr<AttachmentImageResolver> m_resolver;
    std::shared_ptr<CodeHighlighter> m_codeHighlighter;
    QSet<QString> m_highlightsAsked;
    QCache<QString, QImage> m_images;

    std::unique_ptr<PreviewBlockTapDetector> m_tap;
    PreviewHit m_pressHit;
    QPointF m_pressPos;
};
