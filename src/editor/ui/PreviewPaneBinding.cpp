/*
 * Turns change signals from the controller, the fonts and the theme into renders of the pane. Most
 * of them meet in refreshPreview, which marks the pane stale and queues at most one step; that
 * step checks visibility and the first paint, then calls render. When the builder has no result
 * yet, render leaves the pane as it is, and the builder's built signal leads back to
 * refreshPreview for another try. The event filter adds the triggers that come from the widgets
 * themselves.
 */
#include "editor/ui/PreviewPaneBinding.h"

#include "core/FontSettingsService.h"
#include "core/ui/AppStyle.h"
#include "editor/EditorController.h"
#include "editor/PositionSync.h"
#include "editor/ui/PreviewPane.h"

#include <QEvent>
#include <QTimer>

#include <cmath>

PreviewPaneBinding::PreviewPaneBinding(PreviewPane &pane, EditorController &controller, FontSettingsService *fonts,
                                       PositionSync *sync, QObject *parent)
    : QObject(parent), m_pane(&pane), m_paneObject(&pane), m_controller(&controller), m_fonts(fonts), m_sync(sync)
{
    connect(&controller.previewRevision, &ObservableSignal::changed, this, &PreviewPaneBinding::refreshPreview);
    connect(&controller.searchRevision, &ObservableSignal::changed, this, &PreviewPaneBinding::refreshPreview);
    // A new current hit goes straight to the pane, without a render.
    connect(&controller.previewHit, &ObservableSignal::changed, this, [this] {
        if (m_pane && m_controller)
            m_pane->setCurrentHit(m_controller->previewHit.get());
    });
    if (fonts) {
        connect(&fonts->fontFamilyId, &ObservableSignal::changed, this, &PreviewPaneBinding::refreshPreview);
        connect(&fonts->fontSize, &ObservableSignal::changed, this, &PreviewPaneBinding::refreshPreview);
    }
    connect(&AppThemeNotifier::instance(), &AppThemeNotifier::changed, this, &PreviewPaneBinding::refreshPreview);
    if (sync) {
        connect(&pane, &PreviewPane::blockTapped, this, [this](int block, double fraction) {
            if (m_sync)
                m_sync->onPreviewTap(block, fraction);
        });
    }
    connect(&m_builder, &PreviewModelBuilder::built, this, &PreviewPaneBinding::refreshPreview);
    // eventFilter reads Show and Resize from the pane but Paint from its viewport, so both are
    // watched.
    pane.installEventFilter(this);
    m_viewport = pane.viewport();
    m_viewportObject = m_viewport.data();
    m_viewport->installEventFilter(this);
    refreshPreview();
}

PreviewPaneBinding::~PreviewPaneBinding()
{
    if (m_pane)
        m_pane->removeEventFilter(this);
    if (m_viewport)
        m_viewport->removeEventFilter(this);
}

void PreviewPaneBinding::setKeywordsProvider(std::function<QStringList()> provider)
{
    // The provider is called anew in each render, so what it captures must live as long as the
    // binding uses it.
    m_keywords = std::move(provider);
    refreshPreview();
}

void PreviewPaneBinding::refreshPreview()
{
    // Set before the early return and kept while the pane is hidden, so that the next Show event
    // knows a render is due.
    m_stale = true;
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the checks; otherwise a step that gives up here would block every later
        // refresh.
        m_pending = false;
        if (!m_pane || !m_pane->isVisible())
            return;
        // The first render waits for the pane's first frame: the editor's text is on the
        // screen before the preview is made (at most kFirstFrameWaitMs later in any case).
        if (!m_painted) {
            if (!m_waitingForPaint) {
                m_waitingForPaint = true;
                // Whichever comes first, the paint or this timer, sets m_painted; the timer then
                // does nothing if the paint has won.
                QTimer::singleShot(kFirstFrameWaitMs, this, [this] {
                    if (!m_painted) {
                        m_painted = true;
                        refreshPreview();
                    }
                });
            }
            return;
        }
        render();
    });
}

// Rounds to the nearest step: window widths from 992 to 1055 give 16, and 1056 gives 17. Without a
// pane the result is -1, which is also the value of m_bucket before the first render.
int PreviewPaneBinding::widthBucket() const
{
    if (!m_pane)
        return -1;
    return int(std::lround(m_pane->window()->width() / 64.0));
}

// A direct call skips the visibility and first-paint checks of refreshPreview. On an early return
// m_stale stays as it was.
void PreviewPaneBinding::render()
{
    if (!m_pane || !m_controller || m_controller->isClosed())
        return;
    const QString fontId = m_fonts ? m_fonts->fontFamilyId.get() : QString();
    const double size = m_fonts ? m_fonts->fontSize.get() : 16.0;
    const QString family = m_fonts ? resolveFontFamily(findFontOption(fontId)).value_or(QString()) : QString();
    const PreviewRenderConfig config = buildPreviewConfig(previewTextStyle(family, size));
    const AppTheme &theme = currentAppTheme();
    const QString key = previewConfigKey(fontId, size, theme.primary.name(QColor::HexArgb),
                                         theme.background.name(QColor::HexArgb), m_pane->window()->width());
    const QStringList keywords = m_keywords ? m_keywords() : QStringList();
    std::optional<PreviewRenderResult> result =
        m_builder.render({m_controller->text(), config, key, keywords, m_controller->previewHit.get()});
    if (!result)
        return;  // the blocks shown stay until the worker's render for this text comes
    m_result = std::move(*result);
    // The config is replaced only when its key differs, and before setBlocks, so that the new
    // blocks meet the config they were rendered with.
    if (key != m_key) {
        m_key = key;
        m_pane->setRenderConfig(config, false);
    }
    m_bucket = widthBucket();
    m_stale = false;
    m_pane->setBlocks(m_result.blocks, m_result.highlighter, m_result.blocksWithHits);
    m_pane->setCurrentHit(m_controller->previewHit.get());
    m_controller->setPreviewHitCount(m_result.hitCount);
    ++m_renders;
    // The sync hears of the render once the pane holds the new blocks.
    if (m_sync)
        m_sync->previewRendered();
    Q_EMIT rendered();
}

bool PreviewPaneBinding::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the viewport handles its paint, but refreshPreview only queues a
    // step, so this paint still comes first.
    if (watched == m_viewportObject && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        if (m_waitingForPaint)
            refreshPreview();
    }
    if (watched == m_paneObject) {
        if (event->type() == QEvent::Show && m_stale)
            refreshPreview();
        else if (event->type() == QEvent::Resize && m_bucket >= 0 && widthBucket() != m_bucket)
            refreshPreview();
    }
    // The filter only watches; the base call lets the events go on to their widgets.
    return QObject::eventFilter(watched, event);
}
