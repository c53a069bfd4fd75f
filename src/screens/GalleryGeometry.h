#pragma once

#include <QString>

// Grid geometry of the image gallery and the process-wide file existence cache of its tiles.
namespace GalleryGeometry {

inline constexpr int outerSpacing = 6; // around the grid
inline constexpr int cellSpacing = 6;  // between two cells
inline constexpr double targetCellWidth = 140.0;

// round(w / 140), clamped to 3..6.
int columnCount(double availableWidth);
// The width of one cell in physical pixels, clamped to 1..4096.
int decodeWidth(double availableWidth, double devicePixelRatio);
// The width of one cell in logical pixels.
double cellWidth(double availableWidth);

} // namespace GalleryGeometry

// The first test of a path asks the file system; later tests give the stored answer.
// Safe to call from any thread.
bool cachedFileExists(const QString &absolutePath);
