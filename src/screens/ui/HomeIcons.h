#pragma once

#include <QColor>
#include <QIcon>

// The glyphs of the home screen, drawn as vector shapes so that they look the same everywhere.
enum class HomeGlyph {
    Notebook,
    AllNotes,
    Notes,
    Sort,
    Filter,
    FilterActive,
    Memory,
    Add,
    Settings,
    Search,
    Edit,
    Delete,
    Menu,
};

// The glyph in one colour; sharp at any size and device pixel ratio.
QIcon homeIcon(HomeGlyph glyph, const QColor &color);
