#pragma once

#include <QPoint>
#include <QPointer>

class EditorController;
class QMenu;
class QTextEdit;

// The editor field's context menu at pos (field coordinates): the toolkit's standard items for
// the selection, with undo and redo taken from the controller's history (off without one). The
// menu deletes itself when closed; its actions hold the controller by a QPointer.
QMenu *editorTextFieldContextMenu(QTextEdit &field, QPoint pos, const QPointer<EditorController> &controller);
