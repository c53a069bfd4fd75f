#pragma once

#include "core/Observable.h"

#include <QString>

#include <optional>

class LayoutSettingsService;

// The panes the view menu turns on and off in the wide layout.
enum class EditorViewPane { outline, preview, edit, tools };

// "outline", "preview", "edit", "tools".
QString editorViewPaneName(EditorViewPane pane);
std::optional<EditorViewPane> editorViewPaneFromName(const QString &name);

// Which panes a layout shows.
struct ShownEditorPanes
{
    bool outline = false;
    bool preview = false;
    bool editor = false;
    bool tools = false;

    // Preview and editor side by side.
    bool split() const { return preview && editor; }
    bool operator==(const ShownEditorPanes &) const = default;
};

// Which of the editor's panes are shown, for the controller and the page alike. The wide layout
// shows what the layout settings turn on (the editor when neither preview nor editor is on); the
// narrow one shows the preview while preview mode is on, else the editor, and no side panes.
class EditorPanes
{
public:
    explicit EditorPanes(LayoutSettingsService &layout);
    EditorPanes(const EditorPanes &) = delete;
    EditorPanes &operator=(const EditorPanes &) = delete;

    LayoutSettingsService &layout() const { return m_layout; }

    // In the narrow layout: the preview instead of the editor.
    Observable<bool> previewMode{true};
    // Set from the page's width (at least 900 pixels) after its frame.
    Observable<bool> wideLayout{false};

    // The panes of the wide or the narrow layout.
    ShownEditorPanes shown(bool wide) const;
    // The panes of the layout the controller holds.
    ShownEditorPanes shown() const { return shown(wideLayout.get()); }
    bool isEditorVisible() const { return shown().editor; }
    bool isPreviewVisible() const { return shown().preview; }
    bool isSplitView() const { return wideLayout.get() && shown().split(); }

    // Shows the editor: turns it on in the wide layout, leaves preview mode. Throws
    // StorageException when cfg.json cannot be written (preview mode is left all the same).
    void showEditorPane();
    // True when the layout became wide (the outline and the preview then refresh).
    bool setWideLayout(bool wide);
    // The view menu's toggle; preview mode then follows the editor's flag. Throws
    // StorageException.
    void toggle(EditorViewPane pane);
    // Shows only the preview or only the editor, turning the other on first so that one of the
    // two always stays. Throws StorageException.
    void showOnly(bool preview);

private:
    LayoutSettingsService &m_layout;
};
