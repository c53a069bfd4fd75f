/*
 * Turns a Qt key event into the editor's own key record and tells which event types can edit the
 * text or move the selection; neither function keeps any state.
 */
#include "editor/ui/EditorFieldEvents.h"

#include <QKeyEvent>

EditorKeyEvent toEditorKey(const QKeyEvent *event)
{
    EditorKeyEvent key;
    const int k = event->key();
    // Qt reports Shift+Tab as Key_Backtab, so both codes become Tab and shift is set below even
    // when the event lacks the flag.
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab)
        key.key = EditorKey::Tab;
    else if (k == Qt::Key_V)
        key.key = EditorKey::V;
    // Only Down or Repeat comes out of here, so callers pass key presses, not releases.
    key.phase = event->isAutoRepeat() ? KeyPhase::Repeat : KeyPhase::Down;
    const Qt::KeyboardModifiers m = event->modifiers();
    key.modifiers.ctrl = m.testFlag(Qt::ControlModifier);
    key.modifiers.meta = m.testFlag(Qt::MetaModifier);
    key.modifiers.alt = m.testFlag(Qt::AltModifier);
    key.modifiers.shift = m.testFlag(Qt::ShiftModifier) || k == Qt::Key_Backtab;
    return key;
}

bool isEditEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return true;
    default:
        return false;
    }
}
