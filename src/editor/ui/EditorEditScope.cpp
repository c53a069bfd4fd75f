/*
 * Groups the field's changes into scopes and reports each scope once through m_finish. Explicit
 * scopes are counted by m_depth; a change outside them opens an implicit scope that a zero timer
 * closes.
 */
#include "editor/ui/EditorEditScope.h"

#include <QDebug>
#include <QTimer>

#include <exception>
#include <utility>

EditorEditScope::EditorEditScope(QObject *context, std::function<EditorValue()> current,
                                 std::function<void(const Changes &)> finish)
    : m_context(context), m_current(std::move(current)), m_finish(std::move(finish))
{
}

void EditorEditScope::begin()
{
    // A pending implicit scope is finished first, so its changes are not mixed into the new one.
    flushImplicit();
    if (m_depth++ == 0)
        m_changes = Changes{m_current(), false, false};
}

void EditorEditScope::end()
{
    if (m_depth <= 0)
        return;
    if (--m_depth > 0)
        return;
    // end also runs from Guard's destructor, where an escaping exception would terminate the
    // program.
    try {
        finish();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Editor edit failed: " + QString::fromUtf8(e.what());
    } catch (...) {
        qWarning().noquote() << "Editor edit failed: unknown";
    }
}

void EditorEditScope::finish()
{
    // The changes are taken out and the depth is already 0, so m_finish may open a new scope
    // without overwriting what it was given.
    const Changes changes = std::exchange(m_changes, Changes{});
    m_finish(changes);
}

void EditorEditScope::documentChanging(const EditorValue &before)
{
    if (m_depth == 0)
        openImplicit(before);
    m_changes.document = true;
}

void EditorEditScope::cursorMoved(const EditorValue &before)
{
    if (m_depth == 0)
        openImplicit(before);
}

bool EditorEditScope::deferScrollRangeChange()
{
    if (m_depth == 0)
        return false;
    m_changes.scrollRange = true;
    return true;
}

void EditorEditScope::openImplicit(const EditorValue &before)
{
    m_depth = 1;
    m_implicit = true;
    m_changes = Changes{before, false, false};
    // Marks which scope the timer belongs to. If scope 1 is flushed early and scope 2 opens in the
    // same turn, the first timer finds 1 against 2 and leaves it open.
    const quint64 generation = ++m_implicitGeneration;
    QTimer::singleShot(0, m_context.data(), [this, generation] {
        if (m_implicit && generation == m_implicitGeneration)
            flushImplicit();
    });
}

void EditorEditScope::flushImplicit()
{
    if (!m_implicit)
        return;
    m_implicit = false;
    m_depth = 1;
    end();
}

void EditorEditScope::rebase()
{
    if (m_depth == 0)
        return;
    // The scope stays open with a new starting value; a noted scroll range change is kept.
    m_changes.before = m_current();
    m_changes.document = false;
}
