#pragma once

#include "editor/EditorValue.h"

#include <optional>

// The keys the editor answers itself; everything else is Other.
enum class EditorKey { Tab, V, Other };

enum class KeyPhase { Down, Repeat, Up };

// Pressed modifiers; left and right keys count alike.
struct KeyModifiers
{
    bool ctrl = false;
    bool meta = false;
    bool alt = false;
    bool shift = false;
};

struct EditorKeyEvent
{
    EditorKey key = EditorKey::Other;
    KeyPhase phase = KeyPhase::Down;
    KeyModifiers modifiers;
};

struct EditorKeyResult
{
    enum class Action {
        Ignored, // left to the field and the system
        Paste,   // handled: the caller pastes through the editor
        Indent,  // handled: edit holds the new value, none when nothing changed
    };
    Action action = Action::Ignored;
    std::optional<EditorValue> edit;

    bool handled() const { return action != Action::Ignored; }
};

// Ctrl+V or Meta+V pastes through the editor; Tab indents and Shift+Tab outdents the touched
// lines; Tab with Ctrl, Meta or Alt is left to the system.
EditorKeyResult handleEditorKey(const EditorValue &value, const EditorKeyEvent &event);
