#pragma once

#include <QString>

// The title of a note's text: the first line that is not empty once trimmed and stripped of one
// to six leading "#" and the blanks after them, cut to its first maxCodePoints code points (a
// character outside the basic plane counts once); "" when no line has text.
QString noteTitleFromContent(const QString &text, int maxCodePoints = 255);

// The first maxCodePoints code points of text; a surrogate pair is never split.
QString leftCodePoints(const QString &text, int maxCodePoints);
