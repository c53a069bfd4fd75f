#pragma once

#include "editor/PositionSync.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

class EditorController;

// The position sync's view of the editor controller: text, caret, panes, outline and the mode
// switch come from the controller; the search and content-limit steps are hooks the page sets.
// A controller that is gone counts as closed.
class PositionSyncControllerHost : public PositionSyncHost
{
public:
    explicit PositionSyncControllerHost(EditorController &controller);
    ~PositionSyncControllerHost() override;
    PositionSyncControllerHost(const PositionSyncControllerHost &) = delete;
    PositionSyncControllerHost &operator=(const PositionSyncControllerHost &) = delete;

    // Routes the controller's follow requests to the sync and gives the controller the sync's
    // first visible line; undone by the destructor.
    void attach(PositionSync &sync);

    bool isClosed() const override;
    QString text() const override;
    int caretOffset() const override;
    bool isEditorVisible() const override;
    bool isPreviewVisible() const override;
    bool isWideLayout() const override;
    void switchPreviewMode() override;
    QList<int> headingLines() const override;
    void prepareModeSwitch() override;
    void showPreviewHitOnLine(int line) override;
    void setEditorHit(int offset) override;
    void clampToContentLimit() override;
    void setProgrammaticCaretMove(bool on) override;

    std::function<void(int line)> previewHitOnLine;
    std::function<void(int offset)> editorHitChanged;
    std::function<void()> contentLimit;

private:
    QPointer<EditorController> m_controller;
    QMetaObject::Connection m_follow;
    bool m_providerSet = false;
};
