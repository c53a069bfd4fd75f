/*
 * Adapts a preview pane to the interface the position sync works with, without owning the pane.
 */
#pragma once

#include "editor/PositionSync.h"

#include <QPointer>

class PreviewPane;

// The preview pane as the position sync sees it.
class PositionSyncPreviewView : public PositionSyncPreview
{
public:
    explicit PositionSyncPreviewView(PreviewPane *pane);

    bool isAttached() const override;
    QList<PreviewLineRange> blockLines() const override;
    QList<PreviewItemPosition> itemPositions() const override;
    double viewportHeight() const override;
    void jumpToItem(int index) override;
    void scrollBy(double pixels) override;

private:
    // Turns null when the pane is deleted, which is why the methods test it on each call.
    QPointer<PreviewPane> m_pane;
};
