#pragma once

#include "editor/preview/OutlineHeadings.h"

#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// One heading row of the outline as it is drawn, in the row's own coordinates: indented by the
// heading's level, a toggle square when it has children within the level, and the title on one
// line cut with an ellipsis.
class OutlineRow
{
public:
    OutlineRow(const OutlineHeading &heading, bool hasChildren, double fontSize, int width, const QFont &baseFont);

    const OutlineHeading &heading() const { return m_heading; }
    bool hasToggle() const { return m_hasChildren; }
    int width() const { return m_width; }
    // The toggle's square (empty space without a toggle) and the title's box.
    QRectF toggleRect() const;
    QRectF titleRect() const;
    double titleSize() const;
    QFont titleFont() const;
    QString shownTitle() const;
    // Whether a press at pos (row coordinates) is on the toggle (a little around it counts).
    bool hitsToggle(QPointF pos) const;

    QSize sizeHint() const;

    void paint(QPainter &painter, bool hover) const;

private:
    double depth() const { return m_heading.level - 1; }

    OutlineHeading m_heading;
    bool m_hasChildren = false;
    double m_fontSize = 16;
    int m_width = 0;
    QFont m_baseFont;
};
