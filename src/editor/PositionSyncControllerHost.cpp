/*
 * Answers the position sync's questions from the EditorController and passes its commands on. The
 * controller is held through a QPointer and checked before use, so once it is destroyed the
 * getters report closed, empty, false or 0 and the commands do nothing. attach() sets up the
 * opposite direction, in which the controller calls into the sync by reference; the sync must
 * therefore stay alive while that wiring stands.
 */
#include "editor/PositionSyncControllerHost.h"

#include "editor/EditorController.h"

#include <QObject>

PositionSyncControllerHost::PositionSyncControllerHost(EditorController &controller) : m_controller(&controller)
{
}

PositionSyncControllerHost::~PositionSyncControllerHost()
{
    // Both routes hold a reference to the sync, so they are cut here; the provider is cleared only
    // if attach() installed one.
    QObject::disconnect(m_follow);
    if (m_providerSet && m_controller)
        m_controller->setFirstVisibleLineProvider({});
}

void PositionSyncControllerHost::attach(PositionSync &sync)
{
    // A second attach() replaces the first connection, so one request does not start two follows.
    QObject::disconnect(m_follow);
    if (!m_controller)
        return;
    m_follow = QObject::connect(m_controller.data(), &EditorController::previewFollowRequested, m_controller.data(),
                                [&sync] { sync.schedulePreviewFollow(); });
    m_controller->setFirstVisibleLineProvider([&sync] { return sync.firstVisibleLine(); });
    m_providerSet = true;
}

bool PositionSyncControllerHost::isClosed() const
{
    return !m_controller || m_controller->isClosed();
}

QString PositionSyncControllerHost::text() const
{
    return m_controller ? m_controller->text() : QString();
}

int PositionSyncControllerHost::caretOffset() const
{
    if (!m_controller)
        return 0;
    const TextSelection selection = m_controller->selection();
    if (selection.isValid())
        return selection.extent;
    return m_controller->lineStartOffset(qMax(0, m_controller->heldCaretLine()));
}

bool PositionSyncControllerHost::isEditorVisible() const
{
    return m_controller && m_controller->isEditorVisible();
}

bool PositionSyncControllerHost::isPreviewVisible() const
{
    return m_controller && m_controller->isPreviewVisible();
}

bool PositionSyncControllerHost::isWideLayout() const
{
    return m_controller && m_controller->wideLayout.get();
}

void PositionSyncControllerHost::switchPreviewMode()
{
    if (m_controller)
        m_controller->togglePreviewMode();
}

QList<int> PositionSyncControllerHost::headingLines() const
{
    QList<int> lines;
    if (!m_controller)
        return lines;
    for (const OutlineHeading &h : m_controller->outline.get())
        lines.append(h.line);
    return lines;
}

void PositionSyncControllerHost::prepareModeSwitch()
{
    if (!m_controller)
        return;
    // headingLines() reads the outline, so it is refreshed before the sync looks for a heading to
    // keep.
    m_controller->flushPendingSnapshot();
    m_controller->refreshOutline();
    m_controller->refreshIfStale();
}

void PositionSyncControllerHost::showPreviewHitOnLine(int line)
{
    // The hooks are optional, and calling an empty std::function would throw.
    if (previewHitOnLine)
        previewHitOnLine(line);
}

void PositionSyncControllerHost::setEditorHit(int offset)
{
    if (editorHitChanged)
        editorHitChanged(offset);
}

void PositionSyncControllerHost::clampToContentLimit()
{
    if (contentLimit)
        contentLimit();
}

void PositionSyncControllerHost::setProgrammaticCaretMove(bool on)
{
    if (m_controller)
        m_controller->setProgrammaticCaretMove(on);
}
