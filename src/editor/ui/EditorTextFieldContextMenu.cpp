/*
 * Takes the toolkit's standard menu for a text field and rewires two of its actions, found by
 * object name, to the controller's history.
 */
#include "editor/ui/EditorTextFieldContextMenu.h"

#include "editor/EditorController.h"

#include <QAction>
#include <QMenu>
#include <QTextEdit>

QMenu *editorTextFieldContextMenu(QTextEdit &field, QPoint pos, const QPointer<EditorController> &controller)
{
    QMenu *menu = field.createStandardContextMenu(pos);
    if (!menu)
        return nullptr;
    menu->setObjectName(QStringLiteral("editorContextMenu"));
    // Undo and redo belong to the controller's history.
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-undo") || action->objectName() == QLatin1String("edit-redo")) {
            const bool undo = action->objectName() == QLatin1String("edit-undo");
            // The toolkit's own connection has to go first, or one trigger would also run the
            // field's own undo or redo.
            action->disconnect();
            action->setEnabled(controller && (undo ? controller->canUndo.get() : controller->canRedo.get()));
            // The controller is checked again on trigger, as it may be destroyed while the menu is
            // open.
            QObject::connect(action, &QAction::triggered, &field, [controller, undo] {
                if (controller)
                    undo ? controller->undo() : controller->redo();
            });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}
