/*
 * Shows a rendered note as a scrolling list that lays out just the blocks near the viewport.
 * setBlocks fills parallel lists of blocks, items and heights; prefix sums of the heights give
 * each block's place, with estimates where nothing was measured. Scrolling, resizing, showing and
 * new content lead to layoutAround, which measures the blocks nearby, corrects the scroll range
 * and holds an anchor block still. Painting and mouse handling use the same geometry, and the
 * mouse handlers turn positions into hits and taps. Code highlights arrive later and cause another
 * layout of the blocks that wait for them.
 */
#include "editor/ui/PreviewPane.h"

#include "core/Async.h"
#include "core/ui/AppStyle.h"
#include "core/ui/Toast.h"
#include "editor/preview/AttachmentImageResolver.h"
#include "editor/preview/CodeHighlighter.h"
#include "editor/preview/PreviewBlockTapDetector.h"
#include "editor/preview/SearchHighlighter.h"
#include "editor/ui/PreviewTextLayoutCache.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Counted in KiB, the unit of the costs loadImage passes: 96 * 1024 = 98,304 KiB, or 96 MiB of
// decoded pixels.
constexpr int kImageCacheKb = 96 * 1024;

// Whether a link may be opened by the system: http, https and mailto only.
bool opensOutside(const QString &url)
{
    if (classifyLinkTarget(url) != PreviewLinkTarget::External)
        return false;
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    // Parsed the same way as in activate(), trimmed and strict, so the address checked here is the
    // one that gets opened.
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

int imageCount(const PreviewNode &node)
{
    int count = 0;
    for (const PreviewInline &run : node.inlines)
        count += run.kind == PreviewInlineKind::Image ? 1 : 0;
    for (const PreviewNode &child : node.children)
        count += imageCount(child);
    return count;
}

}  // namespace

PreviewPaneItem::PreviewPaneItem(PreviewPane *pane, double bottomSpacing)
    : QObject(pane), m_bottomSpacing(bottomSpacing)
{
}

PreviewPane::PreviewPane(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("previewPane"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    m_images.setMaxCost(kImageCacheKb);

    m_context.config = buildPreviewConfig(previewTextStyle(QString(), 16));
    m_context.linkColor = currentAppTheme().primary;
    // The resolver is looked up at each call, so one set later works without rebuilding the
    // context; with none, the image stays unresolved.
    m_context.resolveImage = [this](const QString &target) -> std::optional<QString> {
        return m_resolver ? m_resolver->resolve(target) : std::nullopt;
    };
    m_context.loadImage = [this](const QString &file, int width) { return loadImage(file, width); };
    m_context.highlight = [this](const QString &language, const QString &code) {
        return highlightFor(language, code);
    };
    m_context.textLayouts = std::make_shared<PreviewTextLayoutCache>();
}

// Defined here, where the types that the header only declares are complete; the unique_ptr to the
// tap detector needs that to delete it.
PreviewPane::~PreviewPane() = default;

void PreviewPane::setRenderConfig(const PreviewRenderConfig &config, bool relayout)
{
    m_context.config = config;
    m_context.linkColor = currentAppTheme().primary;
    // Cached text layouts were made with the old styles. Raising the generation makes layOutItem
    // rebuild each item when it is next needed, even at an unchanged width.
    m_context.textLayouts->clear();
    ++m_generation;
    if (relayout)
        layoutItems();
}

void PreviewPane::setImageResolver(std::shared_ptr<AttachmentImageResolver> resolver)
{
    m_resolver = std::move(resolver);
    ++m_generation;
    layoutAround(std::nullopt, 0);
}

void PreviewPane::setBlocks(const QList<PreviewBlock> &blocks, std::shared_ptr<SearchHighlighter> highlighter,
                            const QSet<int> &blocksWithHits)
{
    std::vector<QPointer<PreviewPaneItem>> items(size_t(blocks.size()));
    QSet<PreviewPaneItem *> kept;
    for (int i = 0; i < blocks.size(); ++i) {
        const PreviewBlock &b = blocks[i];
        if (!b.memo)
            continue;
        auto *item = qobject_cast<PreviewPaneItem *>(b.memo->itemFor(b.bottomSpacing));
        // An item is taken over only if it belongs to this pane and no earlier block has claimed
        // it. When two blocks share a memo, the first keeps the item and the second gets a new
        // one.
        if (item && item->parent() == this && !kept.contains(item)) {
            items[size_t(i)] = item;
            kept.insert(item);
        }
    }
    for (const QPointer<PreviewPaneItem> &old : m_items) {
        if (old && !kept.contains(old.data()))
            delete old.data();
    }
    m_items = std::move(items);
    m_blocks = blocks;
    m_highlighter = std::move(highlighter);
    m_blocksWithHits = blocksWithHits;
    // With no hit chosen here (-1), the highlighter keeps its own current hit; otherwise the
    // pane's choice carries over to the new highlighter.
    if (m_highlighter)
        m_highlighter->setCurrentHitIndex(m_currentHit >= 0 ? m_currentHit : m_highlighter->currentHitIndex());
    m_heights.assign(size_t(m_blocks.size()), 0.0);
    for (int i = 0; i < m_blocks.size(); ++i) {
        PreviewPaneItem *item = m_items[size_t(i)];
        m_heights[size_t(i)] = item && item->m_layout ? item->height() : estimateHeight(i);
    }
    // Needed even when the number of blocks is unchanged, because updateTops would otherwise trust
    // the old sums.
    m_topsDirty = true;
    updateScrollRange();
    // Read after the new scroll range has clamped the offset: the anchor is the new block now at
    // the top of the viewport, whatever stood there before.
    const int top = blockAt(0);
    layoutAround(top >= 0 ? std::optional<int>(top) : std::nullopt,
                 top >= 0 ? scrollOffset() - (inset + topOf(top)) : 0.0);
    viewport()->update();
}

void PreviewPane::setCurrentHit(int hitIndex)
{
    m_currentHit = hitIndex;
    if (m_highlighter)
        m_highlighter->setCurrentHitIndex(hitIndex);
    viewport()->update();
}

int PreviewPane::currentHit() const
{
    return m_highlighter ? m_highlighter->currentHitIndex() : m_currentHit;
}

QList<PreviewLineRange> PreviewPane::blockLines() const
{
    QList<PreviewLineRange> lines;
    lines.reserve(m_blocks.size());
    for (const PreviewBlock &b : m_blocks)
        lines.append({b.firstLine, b.lastLine});
    return lines;
}

QList<PreviewItemPosition> PreviewPane::itemPositions() const
{
    QList<PreviewItemPosition> positions;
    const double height = viewportHeight();
    if (!(height > 0))
        return positions;
    const double offset = scrollOffset();
    for (int i = 0; i < blockCount(); ++i) {
        const PreviewPaneItem *item = m_items[size_t(i)];
        if (!item || !item->m_layout)
            continue;
        // Edges are fractions of the viewport height and may lie outside 0 to 1, since items in
        // the build margin count too. In a viewport 800 high, an item at -200 with height 400
        // gives -0.25 and 0.25.
        const double top = inset + topOf(i) - offset;
        positions.append({i, top / height, (top + m_heights[size_t(i)]) / height});
    }
    return positions;
}

double PreviewPane::viewportHeight() const
{
    return viewport()->height();
}

double PreviewPane::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void PreviewPane::setScrollOffset(double offset)
{
    verticalScrollBar()->setValue(int(std::lround(std::clamp(offset, 0.0, double(verticalScrollBar()->maximum())))));
}

void PreviewPane::scrollBy(double pixels)
{
    setScrollOffset(scrollOffset() + pixels);
}

void PreviewPane::jumpToItem(int index)
{
    if (m_blocks.isEmpty())
        return;
    index = std::clamp(index, 0, blockCount() - 1);
    // The first item is shown with the margin above it, at offset 8 + 0 - 8 = 0; others touch the
    // viewport's top edge. The layout that follows uses the item as anchor, because heights
    // measured on the way may move it.
    const double delta = index == 0 ? -inset : 0.0;
    setScrollOffset(inset + topOf(index) + delta);
    layoutAround(index, delta);
}

PreviewPaneItem *PreviewPane::itemAt(int index) const
{
    if (index < 0 || index >= blockCount())
        return nullptr;
    return m_items[size_t(index)].data();
}

int PreviewPane::builtItemCount() const
{
    int count = 0;
    for (const QPointer<PreviewPaneItem> &item : m_items)
        count += item && item->m_layout ? 1 : 0;
    return count;
}

QRectF PreviewPane::itemRect(int index) const
{
    if (index < 0 || index >= blockCount())
        return {};
    return QRectF(inset, inset + topOf(index) - scrollOffset(), contentWidth(), m_heights[size_t(index)]);
}

int PreviewPane::blockAt(double viewportY) const
{
    if (m_blocks.isEmpty())
        return -1;
    updateTops();
    const double y = scrollOffset() + viewportY - inset;
    if (y < 0 || y >= m_tops.back())
        return -1;
    // The first top beyond y belongs to the next block, so one step back gives the block sought.
    // With tops 0, 100, 250, both y = 100 and y = 120 find 250 and give block 1; a shared edge
    // belongs to the lower block.
    const auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
    return std::clamp(int(it - m_tops.cbegin()) - 1, 0, blockCount() - 1);
}

void PreviewPane::layoutItems()
{
    const int top = blockAt(0);
    layoutAround(top >= 0 ? std::optional<int>(top) : std::nullopt,
                 top >= 0 ? scrollOffset() - (inset + topOf(top)) : 0.0);
}

double PreviewPane::contentWidth() const
{
    return std::max(1.0, viewport()->width() - 2 * inset);
}

double PreviewPane::estimateHeight(int index) const
{
    const PreviewBlock &b = m_blocks[index];
    const double px = m_context.config.paragraph.fontSizeOr16();
    const double line = px * m_context.config.paragraph.lineHeightOr16();
    const int lines = std::max(1, b.lastLine - b.firstLine + 1);
    double h = lines * line;
    if (b.view) {
        switch (b.view->kind) {
        case PreviewNodeKind::CodeBlock:
            // Ten lines at text size 14 with padding 12 give 10 * 14 * 1.7 + 24 + 16 = 278, before
            // the bottom spacing.
            h = lines * m_context.config.codeBlock.textSize * 1.7 + 2 * m_context.config.codeBlock.padding + 16;
            break;
        case PreviewNodeKind::Heading:
            h = px * 2.4;
            break;
        default:
            h += imageCount(*b.view) * 240.0;
        }
    }
    return h + b.bottomSpacing;
}

void PreviewPane::updateTops() const
{
    // Code that changes m_heights must set m_topsDirty. The size test also covers the first use.
    // Heights 100 and 150 give 0, 100, 250, and without blocks the list is a single 0, so back()
    // stays valid.
    if (!m_topsDirty && m_tops.size() == m_heights.size() + 1)
        return;
    m_tops.assign(m_heights.size() + 1, 0.0);
    for (size_t i = 0; i < m_heights.size(); ++i)
        m_tops[i + 1] = m_tops[i] + m_heights[i];
    m_topsDirty = false;
}

double PreviewPane::topOf(int index) const
{
    updateTops();
    return m_tops[size_t(std::clamp(index, 0, blockCount()))];
}

double PreviewPane::totalHeight() const
{
    updateTops();
    return m_tops.back();
}

void PreviewPane::updateScrollRange()
{
    const double total = totalHeight() + 2 * inset;
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    const bool wasInLayout = m_inLayout;
    // A shrinking range can move the scroll value, which calls scrollContentsBy; the flag stops
    // that from starting a layout in between. The former value is restored because layoutAround
    // calls this with the flag already set.
    m_inLayout = true;
    bar->setRange(0, std::max(0, int(std::ceil(total - height))));
    bar->setPageStep(std::max(1, height));
    m_inLayout = wasInLayout;
}

void PreviewPane::layOutItem(int index)
{
    const PreviewBlock &b = m_blocks[index];
    QPointer<PreviewPaneItem> &item = m_items[size_t(index)];
    if (!item) {
        item = new PreviewPaneItem(this, b.bottomSpacing);
        if (b.memo)
            b.memo->store(item.data(), b.bottomSpacing);
    }
    const double width = contentWidth();
    // An item is rebuilt when its width or generation differs; onHighlightReady sets the width to
    // -1 to force this.
    if (item->m_layout && item->m_width == width && item->m_generation == m_generation)
        return;
    m_context.devicePixelRatio = devicePixelRatioF();
    static const PreviewNode empty;
    item->m_layout = std::make_unique<PreviewBlockLayout>(b.view ? *b.view : empty, m_context, width);
    item->m_width = width;
    item->m_generation = m_generation;
    ++item->m_layoutCount;
    m_heights[size_t(index)] = item->height();
    m_topsDirty = true;
}

void PreviewPane::layoutAround(std::optional<int> anchorIndex, double anchorDelta)
{
    // A hidden pane is not laid out; showEvent catches up. The flag stops layouts from nesting.
    if (m_inLayout || !isVisible() || viewport()->width() <= 0)
        return;
    m_inLayout = true;
    // Replacing estimates by measured heights shifts the blocks below and so changes which ones
    // are near. The passes repeat until no height changes, at most 6 times. At offset 5000 in a
    // viewport 800 high they cover 3400 to 6600.
    for (int pass = 0; pass < 6; ++pass) {
        const double offset = scrollOffset();
        const double low = offset - buildMargin;
        const double high = offset + viewportHeight() + buildMargin;
        bool changed = false;
        updateTops();
        const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend(), low - inset);
        for (int i = std::max(0, int(first - m_tops.cbegin()) - 1); i < blockCount(); ++i) {
            if (inset + topOf(i) >= high)
                break;
            const double before = m_heights[size_t(i)];
            layOutItem(i);
            changed = changed || m_heights[size_t(i)] != before;
        }
        updateScrollRange();
        // Set after the range, which would otherwise clamp it to the old end. If blocks above grow
        // the anchor's top from 1000 to 1080 and the delta is 42, the offset becomes 8 + 1080 + 42
        // = 1130 and the text in view stays still.
        if (anchorIndex && *anchorIndex < blockCount())
            verticalScrollBar()->setValue(int(std::lround(inset + topOf(*anchorIndex) + anchorDelta)));
        if (!changed)
            break;
    }
    releaseFarItems();
    m_laidOut = true;
    m_inLayout = false;
    viewport()->update();
    // Sent after m_inLayout is cleared, so that a slot that scrolls gets its own layout.
    Q_EMIT itemsLaidOut();
}

void PreviewPane::releaseFarItems()
{
    const double offset = scrollOffset();
    // The margin is wider than the one for building (6400 against 1600), so scrolling back and
    // forth a little does not keep deleting and rebuilding the same items.
    const double low = offset - releaseMargin;
    const double high = offset + viewportHeight() + releaseMargin;
    for (int i = 0; i < blockCount(); ++i) {
        PreviewPaneItem *item = m_items[size_t(i)];
        if (!item)
            continue;
        const double top = inset + topOf(i);
        if (top + m_heights[size_t(i)] < low || top > high) {
            // The height stays as measured; the item is built again when it comes near.
            delete item;
        }
    }
}

void PreviewPane::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const double offset = scrollOffset();
    const double height = viewportHeight();
    const int current = currentHit();
    // blockAt gives -1 inside the margin above the first block; painting then starts at block 0.
    for (int i = std::max(0, blockAt(0)); i < blockCount(); ++i) {
        const double top = inset + topOf(i) - offset;
        if (top >= height)
            break;
        const PreviewPaneItem *item = m_items[size_t(i)];
        if (!item || !item->m_layout || top + m_heights[size_t(i)] <= 0)
            continue;
        painter.save();
        painter.translate(inset, top);
        // The painter's origin is the item's corner, so the viewport is passed in item
        // coordinates: an item at top -200 is visible from y = 200 down.
        item->m_layout->paint(painter, QRectF(-inset, -top, viewport()->width(), height), current);
        painter.restore();
    }
}

void PreviewPane::resizeEvent(QResizeEvent *event)
{
    // The anchor is taken before the new range can clamp the offset and before the new width
    // changes any height.
    const int top = blockAt(0);
    const double delta = top >= 0 ? scrollOffset() - (inset + topOf(top)) : 0.0;
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutAround(top >= 0 ? std::optional<int>(top) : std::nullopt, delta);
}

void PreviewPane::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    layoutItems();
}

void PreviewPane::scrollContentsBy(int, int)
{
    // While layoutAround or updateScrollRange moves the bar itself, only the repaint is wanted.
    if (!m_inLayout)
        layoutItems();
    viewport()->update();
}

PreviewHit PreviewPane::hitAtViewport(const QPointF &pos, int *blockIndex) const
{
    const int b = blockAt(pos.y());
    if (blockIndex)
        *blockIndex = b;
    if (b < 0)
        return {};
    const PreviewPaneItem *item = m_items[size_t(b)];
    if (!item || !item->m_layout)
        return {};
    // From viewport to item coordinates: y = 50 at offset 500 in a block with top 450 gives 50 +
    // 500 - 8 - 450 = 92.
    return item->m_layout->hitAt(QPointF(pos.x() - inset, pos.y() + scrollOffset() - inset - topOf(b)));
}

void PreviewPane::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position();
    int block = -1;
    m_pressHit = event->button() == Qt::LeftButton ? hitAtViewport(m_pressPos, &block) : PreviewHit();
    // Other buttons skip the hit test, but the tap detector needs the block for them too.
    if (block < 0)
        block = blockAt(m_pressPos.y());
    m_tap.reset();
    if (block >= 0) {
        m_tap = std::make_unique<PreviewBlockTapDetector>(
            block, [this](int index, double fraction) { Q_EMIT blockTapped(index, fraction); });
        const QPointF local(m_pressPos.x() - inset, m_pressPos.y() + scrollOffset() - inset - topOf(block));
        m_tap->pointerDown(local, event->button());
    }
    event->accept();
}

void PreviewPane::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    // Taking the hit out lets one press activate at most one target, whichever button is released.
    const PreviewHit pressed = std::exchange(m_pressHit, PreviewHit());
    if (event->button() == Qt::LeftButton && pressed.kind != PreviewHit::Kind::None &&
        std::hypot(pos.x() - m_pressPos.x(), pos.y() - m_pressPos.y()) <= PreviewBlockTapDetector::maxTapDistance) {
        const PreviewHit released = hitAtViewport(pos);
        if (released.sameTarget(pressed))
            activate(released);
    }
    if (m_tap) {
        // Moved out first, because the tap signal may lead back into the pane. The index is
        // checked again, since activating a target may have replaced the blocks.
        std::unique_ptr<PreviewBlockTapDetector> tap = std::move(m_tap);
        const int block = tap->blockIndex();
        if (block < blockCount()) {
            const double height = m_heights[size_t(block)];
            const QPointF local(pos.x() - inset, pos.y() + scrollOffset() - inset - topOf(block));
            tap->pointerUp(local, height > 0 ? std::optional<double>(height) : std::nullopt);
        }
    }
    event->accept();
}

void PreviewPane::mouseMoveEvent(QMouseEvent *event)
{
    const PreviewHit hit = hitAtViewport(event->position());
    if (hit.kind != PreviewHit::Kind::None)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool PreviewPane::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const PreviewHit hit = hitAtViewport(help->pos());
        if (hit.kind == PreviewHit::Kind::CopyButton)
            QToolTip::showText(help->globalPos(), QString::fromUtf16(copyCodeTooltip), viewport());
        else if (hit.kind == PreviewHit::Kind::Link)
            QToolTip::showText(help->globalPos(), hit.url, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PreviewPane::activate(const PreviewHit &hit)
{
    switch (hit.kind) {
    case PreviewHit::Kind::Link:
        if (opensOutside(hit.url))
            QDesktopServices::openUrl(QUrl(hit.url.trimmed(), QUrl::StrictMode));
        else
            Q_EMIT linkActivated(hit.url);
        break;
    case PreviewHit::Kind::CopyButton:
        copyCode(hit.code);
        break;
    case PreviewHit::Kind::Image:
        Q_EMIT imageActivated(hit.file);
        break;
    case PreviewHit::Kind::None:
        break;
    }
}

void PreviewPane::copyCode(const QString &code)
{
    QGuiApplication::clipboard()->setText(code);
    showToast(this, QString::fromUtf16(copyCodeToastTitle), QString::fromUtf16(copyCodeToastMessage),
              std::chrono::milliseconds(copyCodeToastMs));
}

QImage PreviewPane::loadImage(const QString &file, int decodeWidth)
{
    const QString key = file + u'|' + QString::number(decodeWidth);
    if (const QImage *cached = m_images.object(key))
        return *cached;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > decodeWidth && decodeWidth > 0) {
        // Large images are scaled down while decoding, keeping their proportions: 4000 by 3000 at
        // width 800 becomes 800 by 600. Smaller ones keep their size.
        const int h = std::max(1, int(std::lround(double(size.height()) * decodeWidth / size.width())));
        reader.setScaledSize(QSize(decodeWidth, h));
    }
    const QImage image = reader.read();
    // Failed reads are not cached, so the next layout tries again. The cache owns its own QImage
    // and may drop it at once if it is too large, which leaves the returned image valid. The cost
    // is at least 1, even below 1 KiB.
    if (!image.isNull())
        m_images.insert(key, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() / 1024)));
    return image;
}

std::optional<CodeHighlight> PreviewPane::highlightFor(const QString &language, const QString &code)
{
    if (!m_codeHighlighter)
        m_codeHighlighter = std::make_shared<CodeHighlighter>();
    if (std::optional<CodeHighlight> cached = m_codeHighlighter->cached(language, code))
        return cached;
    const QString key = language + QChar(0) + code;
    // Each pair of language and code is requested once; without this, layouts during a running
    // highlight would start it again. The null character keeps the two parts of the key apart.
    if (!m_highlightsAsked.contains(key)) {
        m_highlightsAsked.insert(key);
        relayOutAfter(m_codeHighlighter->highlight(language, code));
    }
    return std::nullopt;
}

QFuture<void> PreviewPane::relayOutAfter(QFuture<CodeHighlight> highlighting)
{
    // A failed highlight leaves the block plain.
    const Attempt<CodeHighlight> done = co_await attemptInContext(this, std::move(highlighting));
    if (!done.error)
        onHighlightReady();
}

void PreviewPane::onHighlightReady()
{
    // Many blocks finish together: lay out once.
    static const char *pendingProperty = "zelvoHighlightPending";
    if (property(pendingProperty).toBool())
        return;
    setProperty(pendingProperty, true);
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layout, so that a highlight finishing from here on schedules its own
        // run.
        setProperty(pendingProperty, false);
        bool any = false;
        for (const QPointer<PreviewPaneItem> &item : m_items) {
            if (item && item->m_layout && item->m_layout->waitsForHighlight()) {
                // No layout has width -1, so layOutItem rebuilds the item: now if it is near the
                // viewport, otherwise when it comes near or the pane is shown.
                item->m_width = -1;
                any = true;
            }
        }
        if (any)
            layoutItems();
    });
}
