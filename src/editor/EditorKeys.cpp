/*
 * Decides what the editor does itself with a key event and hands back that decision with the
 * edited value, applying nothing.
 */
#include "editor/EditorKeys.h"

#include "editor/TextOperations.h"

EditorKeyResult handleEditorKey(const EditorValue &value, const EditorKeyEvent &event)
{
    EditorKeyResult result;
    const KeyModifiers &m = event.modifiers;
    if (event.key == EditorKey::V && event.phase == KeyPhase::Down && (m.ctrl || m.meta)) {
        result.action = EditorKeyResult::Action::Paste;
        return result;
    }
    // Repeat gets past this test, so a held Tab keeps indenting, while a held V pastes once.
    if (event.key != EditorKey::Tab || event.phase == KeyPhase::Up)
        return result;
    if (m.ctrl || m.meta || m.alt)
        return result;
    result.action = EditorKeyResult::Action::Indent;
    result.edit = indentLines(value, !m.shift);
    return result;
}
