#include "editor/ui/EditorImeGeometry.h"

#include <QTimer>

#include <utility>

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
        sync(false, !m_hooks.composing());
    });
}

void EditorImeGeometry::refreshAfterCaretMove()
{
    if (!m_hooks.active())
        return;
    m_cache = Cache{};
    start();
    const quint64 generation = ++m_refreshGeneration;
    QTimer::singleShot(2 * frameMs, m_context.data(), [this, generation] {
        if (generation == m_refreshGeneration)
            sync(true, true);
    });
}
