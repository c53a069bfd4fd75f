#pragma once

#include "editor/EditorValue.h"

#include <QString>

#include <optional>

// s put in at the selection's base offset (the end of the text without a selection, held within
// the text for a stale one); the caret lands after it. The selected range itself stays.
EditorValue insertAtCaret(const EditorValue &value, const QString &s);

// Tab and Shift+Tab: a caret or a selection within one line is replaced by three spaces on
// indent; otherwise every touched line gets three spaces in front (blank lines excepted) or loses
// one leading tab, else up to three leading spaces. None when nothing changes.
std::optional<EditorValue> indentLines(const EditorValue &value, bool indent);

inline const QString kIndentUnit = QStringLiteral("   ");
