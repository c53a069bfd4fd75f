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

// Everything the application puts into its editor page (main registers the route with these;
// page-level tests build the page from the same parts).
EditorPageParts appEditorPageParts(ServiceRegistry &registry);

// The page's position sync once the page is ready; null before.
PositionSync *previewPositionSync(EditorPage &page);
PreviewPane *previewPaneOf(EditorPage &page);
PreviewPaneBinding *previewBindingOf(EditorPage &page);
