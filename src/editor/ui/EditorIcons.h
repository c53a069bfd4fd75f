#pragma once

#include <QIcon>

// The editor page's glyphs, drawn in black on transparent (the bottom bar tints them).
namespace EditorIcons {
QIcon back();
QIcon outline();
QIcon search();
QIcon searchPrevious();
QIcon searchNext();
QIcon closeSearch();
QIcon undo();
QIcon redo();
// The click-select glyph; filled while the mode is on.
QIcon clickSelect(bool on);
QIcon tools();
// The "视图" menu: three columns.
QIcon view();
// The "移动到笔记本" menu: a folder.
QIcon notebook();
} // namespace EditorIcons
