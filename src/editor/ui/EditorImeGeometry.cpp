/*
 * Keeps the input method informed of the field's place and the caret's rectangle. Each painted
 * frame is measured through the hooks and compared with the cache of what was last sent; a
 * difference queues one sync for the next event loop turn, which measures again, updates the cache
 * and sends. Clearing the cache makes everything count as changed. A caret move also schedules a
 * delayed full send, and a generation counter lets just the latest one through.
 */
#include "editor/ui/EditorImeGeometry.h"

#include "editor/ui/EditorTextLayout.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

std::optional<EditorImeGeometry::Geometry> EditorImeGeometry::measure(const QTextEdit &field,
                                                                      const EditorTextLayout &layout,
                                                                      const TextSelection &selection, int textLength,
                                                                      bool composing)
{
    if (!layout.isLaidOut() || field.width() <= 0 || field.height() <= 0)
        return std::nullopt;
    const TextSelection s = selection;
    if (!s.isValid())
        return std::nullopt;
    Geometry g;
    g.size = QSizeF(field.size());
    // The transform carries field coordinates to window coordinates, so the rectangle below has to
    // be in field coordinates.
    const QPoint origin = field.mapTo(field.window(), QPoint(0, 0));
    g.transform = QTransform::fromTranslate(origin.x(), origin.y());
    QRectF rect;
    if (composing)
        rect = field.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    // When not composing, rect is still empty and the caret is used. The finite test also catches
    // a NaN width, which isEmpty() lets pass.
    if (rect.isEmpty() || !std::isfinite(rect.width())) {
        const std::optional<QRectF> caret = layout.caretRectAt(std::clamp(s.extent, 0, textLength));
        if (!caret)
            return std::nullopt;
        // The layout measures from the viewport's corner; adding the viewport's position gives
        // field coordinates.
        rect = caret->translated(field.viewport()->pos());
    }
    g.rect = rect;
    return g;
}

void EditorImeGeometry::sendToInputMethod(const Geometry &geometry, bool sendSize, bool sendRect)
{
    QInputMethod *im = QGuiApplication::inputMethod();
    if (im && sendSize) {
        im->setInputItemTransform(geometry.transform);
        im->setInputItemRectangle(QRectF(QPointF(0, 0), geometry.size));
    }
    // No rectangle is passed here: update() makes the input method query the focus object again,
    // so geometry.rect only helps decide when to ask.
    if (im && sendRect)
        im->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImInputItemClipRectangle);
}

EditorImeGeometry::EditorImeGeometry(QObject *context, Hooks hooks) : m_context(context), m_hooks(std::move(hooks))
{
}

EditorImeGeometry::~EditorImeGeometry()
{
    ++m_refreshGeneration;
    m_running = false;
}

bool EditorImeGeometry::differsFromCache(const Geometry &g) const
{
    // An empty optional differs from every value, so a cleared cache always reports a change.
    return m_cache.size != g.size || m_cache.transform != g.transform || m_cache.rect != g.rect;
}

void EditorImeGeometry::sync(bool forceAll, bool forceRect)
{
    if (!m_hooks.active())
        return;
    const std::optional<Geometry> g = m_hooks.measure();
    if (!g)
        return;
    const bool sendSize = forceAll || m_cache.size != g->size || m_cache.transform != g->transform;
    const bool sendRect = forceAll || forceRect || m_cache.rect != g->rect;
    // Just the parts about to be sent are recorded, so the cache keeps matching what was handed
    // over.
    if (sendSize) {
        m_cache.size = g->size;
        m_cache.transform = g->transform;
    }
    if (sendRect)
        m_cache.rect = g->rect;
    if (sendSize || sendRect)
        m_hooks.send(*g, sendSize, sendRect);
}

void EditorImeGeometry::start()
{
    if (m_running || !m_hooks.active())
        return;
    m_running = true;
    // The first frame after the start sends what is new.
    m_cache = Cache{};
    framePainted();
}

void EditorImeGeometry::stop()
{
    m_running = false;
    m_cache = Cache{};
}

void EditorImeGeometry::framePainted()
{
    // While a sync is queued, further frames are ignored; the queued call measures afresh and
    // picks up their changes.
    if (!m_running || m_syncQueued)
        return;
    if (!m_hooks.active()) {
        stop();
        return;
    }
    // A frame that moved nothing (the caret blinking) asks for nothing.
    const std::optional<Geometry> g = m_hooks.measure();
    if (!g || !differsFromCache(*g))
        return;
    m_syncQueued = true;
    QTimer::singleShot(0, m_context.data(), [this] {
        m_syncQueued = false;
        if (!m_running)
            return;
        if (!m_hooks.active()) {
            stop();
            return;
        }
        // Outside composition the rectangle goes along even if only the size or transform changed;
        // while composing it is sent only when it differs.
        sync(false, !m_hooks.composing());
    });
}

void EditorImeGeometry::refreshAfterCaretMove()
{
    if (!m_hooks.active())
        return;
    // start() returns early when already running, so the cache has to be cleared here as well.
    m_cache = Cache{};
    start();
    // With moves at 0 and 10 ms, the timer due at 32 ms finds generation 2 instead of its own 1
    // and does nothing; the one due at 42 ms sends.
    const quint64 generation = ++m_refreshGeneration;
    QTimer::singleShot(2 * frameMs, m_context.data(), [this, generation] {
        if (generation == m_refreshGeneration)
            sync(true, true);
    });
}
