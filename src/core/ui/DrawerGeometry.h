#pragma once

#include <QRect>

// A drawer's panel is this share of its host's width.
inline constexpr double drawerWidthShare = 0.8;

// Where a drawer's panel lies over host (the drawer's own rectangle): drawerWidthShare of its
// width, full height, slid in from the start (left) or end edge by progress (0 closed .. 1 open).
QRect drawerPanelRect(const QRect &host, double progress, bool startEdge);
