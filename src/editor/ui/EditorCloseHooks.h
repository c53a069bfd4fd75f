#pragma once

#include "core/ui/DesktopWindow.h"

class ServiceRegistry;

// The desktop window's close hooks for the editor registered in registry: its note is saved
// when it has unsaved changes, and when that fails its page asks whether to try again, to close
// without the changes or to keep the window open.
void addEditorCloseHooks(DesktopWindow::Options &options, ServiceRegistry &registry);
