#pragma once

#include <QList>
#include <QString>

// One ATX heading of the note for the outline.
struct OutlineHeading
{
    int level = 1;  // 1 to 6
    QString title;
    int line = 0;  // index of the heading's line, from 0
    bool expanded = true;

    bool operator==(const OutlineHeading &) const = default;
};

// The ATX headings of the text in order; lines inside fenced code are skipped.
QList<OutlineHeading> parseOutlineHeadings(const QString &text);

// The headings whose level is at most maxLevel, in order.
QList<OutlineHeading> outlineHeadingsWithinLevel(const QList<OutlineHeading> &outline, int maxLevel);

// Whether the heading (found in the list by line and title) has a heading exactly one level
// deeper among those that follow it while their level is deeper than its own.
bool headingHasChildren(const OutlineHeading &heading, const QList<OutlineHeading> &withinLevel);

// The headings within the level that are shown: a heading is hidden when one of its ancestors
// (the nearest earlier heading of each shallower level, up to a heading of the same or a
// shallower level) is collapsed and has children, so only a heading with a toggle hides anything.
QList<OutlineHeading> visibleOutlineHeadings(const QList<OutlineHeading> &outline, int maxLevel);
