#pragma once

#include <QIcon>
#include <QString>

// The glyph of a tools-panel tile by its label ("image" for both "图片" tiles); a tile without a
// glyph of its own shows the label's first character.
QIcon toolsPanelIcon(const QString &key);
