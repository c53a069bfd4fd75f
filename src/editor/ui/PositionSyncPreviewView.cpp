/*
 * Forwards the position sync's questions and moves to the preview pane, answering with empty or
 * zero values once the pane is gone.
 */
#include "editor/ui/PositionSyncPreviewView.h"

#include "editor/ui/PreviewPane.h"

PositionSyncPreviewView::PositionSyncPreviewView(PreviewPane *pane) : m_pane(pane)
{
}

bool PositionSyncPreviewView::isAttached() const
{
    // isVisible() is also false when a parent is hidden, so a pane on a hidden page counts as
    // detached.
    return m_pane && m_pane->isVisible() && m_pane->isLaidOut();
}

QList<PreviewLineRange> PositionSyncPreviewView::blockLines() const
{
    return m_pane ? m_pane->blockLines() : QList<PreviewLineRange>();
}

QList<PreviewItemPosition> PositionSyncPreviewView::itemPositions() const
{
    // Unlike the block lines, positions are reported only while the pane is visible.
    return m_pane && m_pane->isVisible() ? m_pane->itemPositions() : QList<PreviewItemPosition>();
}

double PositionSyncPreviewView::viewportHeight() const
{
    return m_pane ? m_pane->viewportHeight() : 0.0;
}

void PositionSyncPreviewView::jumpToItem(int index)
{
    if (m_pane)
        m_pane->jumpToItem(index);
}

void PositionSyncPreviewView::scrollBy(double pixels)
{
    if (m_pane)
        m_pane->scrollBy(pixels);
}
