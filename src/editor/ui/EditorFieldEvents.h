#pragma once

#include "editor/EditorKeys.h"

#include <QEvent>

class QKeyEvent;

// How the editor field reads the toolkit's events. Plain functions of the event.

// The key as the editor's key handling sees it (Tab, V or another key, its phase and modifiers).
EditorKeyEvent toEditorKey(const QKeyEvent *event);
// Events through which the user changes the text or the selection; each is one edit scope.
bool isEditEvent(QEvent::Type type);
