#pragma once

#include "editor/ui/EditorPage.h"

class PositionSync;
class PreviewPane;
class PreviewPaneBinding;
class ServiceRegistry;

// Puts the preview pane, the outline panels (pane and drawer form) and the jump to the route's
// line into the editor page's parts, and keeps editor and preview at the same place through one
// PositionSync per page. The page builds its frame before its controller exists: everything is
// bound to the controller once the page is ready.
void addPreviewPageParts(EditorPageParts &parts, ServiceRegistry &registry);

// The preview parts and the tools panel's (EditorPageCommands.h): everything of the editor's own
// libraries that the application puts into its editor page. main adds the screens' parts; page
// tests build the page from these.
EditorPageParts appEditorPageParts(ServiceRegistry &registry);

// The page's position sync once the page is ready; null before.
PositionSync *previewPositionSync(EditorPage &page);
PreviewPane *previewPaneOf(EditorPage &page);
PreviewPaneBinding *previewBindingOf(EditorPage &page);
