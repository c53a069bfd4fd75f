/*
 * Finds the headings of a note line by line and decides which of them an outline shows. Parsing
 * gives a flat list in document order; nesting is not stored but read from the levels, so the
 * child and visibility checks rely on that order. Visibility is worked out on the list already cut
 * to maxLevel, so deeper headings neither appear nor count as children.
 */
#include "editor/preview/OutlineHeadings.h"

#include "editor/preview/MarkdownFence.h"

#include <QRegularExpression>

#include <optional>

QList<OutlineHeading> parseOutlineHeadings(const QString &text)
{
    static const QRegularExpression heading(QStringLiteral("^ {0,3}(#{1,6})\\s+(.+)$"));
    QList<OutlineHeading> headings;
    std::optional<FenceRun> fence;
    // Lines are views into the text: a long note is not copied line by line.
    const QStringView all(text);
    qsizetype start = 0;
    // i advances on every pass, fenced lines included, so it stays the line index. The last line
    // leaves start at size + 1, which ends the loop.
    for (int i = 0; start <= all.size(); ++i) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        QStringView line = all.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);  // part of the line end
        if (fence) {
            if (closesFence(line, *fence, 3))
                fence.reset();
            continue;
        }
        if (const std::optional<FenceRun> opening = fenceOpening(line, 3)) {
            fence = opening;
            continue;
        }
        // Checked on the view first, so lines without "#" are neither copied nor run through the
        // expression.
        if (!line.contains(u'#'))
            continue;
        const QRegularExpressionMatch m = heading.match(line.toString());
        if (m.hasMatch())
            headings.append({int(m.capturedLength(1)), m.captured(2).trimmed(), i, true});
    }
    return headings;
}

QList<OutlineHeading> outlineHeadingsWithinLevel(const QList<OutlineHeading> &outline, int maxLevel)
{
    QList<OutlineHeading> within;
    for (const OutlineHeading &h : outline) {
        if (h.level <= maxLevel)
            within.append(h);
    }
    return within;
}

namespace {

bool hasChildrenAt(const QList<OutlineHeading> &list, qsizetype k)
{
    const int level = list[k].level;
    // Levels 1, 3, 2 give the first heading a child; levels 1, 3 do not.
    for (qsizetype i = k + 1; i < list.size() && list[i].level > level; ++i) {
        if (list[i].level == level + 1)
            return true;
    }
    return false;
}

}  // namespace

bool headingHasChildren(const OutlineHeading &heading, const QList<OutlineHeading> &withinLevel)
{
    for (qsizetype k = 0; k < withinLevel.size(); ++k) {
        if (withinLevel[k].line == heading.line && withinLevel[k].title == heading.title)
            return hasChildrenAt(withinLevel, k);
    }
    return false;
}

QList<OutlineHeading> visibleOutlineHeadings(const QList<OutlineHeading> &outline, int maxLevel)
{
    const QList<OutlineHeading> within = outlineHeadingsWithinLevel(outline, maxLevel);
    QList<OutlineHeading> visible;
    // Ancestors of the current heading: indices with strictly rising levels, and how many of
    // them hide their descendants.
    struct Ancestor
    {
        qsizetype index;
        bool hides;
    };
    QList<Ancestor> stack;
    int hiding = 0;
    for (qsizetype k = 0; k < within.size(); ++k) {
        const OutlineHeading &h = within[k];
        // Headings at the same or a deeper level are no ancestors of h; a hiding one gives back
        // its count as it is dropped.
        while (!stack.isEmpty() && within[stack.last().index].level >= h.level) {
            if (stack.last().hides)
                --hiding;
            stack.removeLast();
        }
        if (hiding == 0)
            visible.append(h);
        // Counted only after h itself was tested, so a collapsed heading stays visible while its
        // descendants are hidden.
        const bool hides = !h.expanded && hasChildrenAt(within, k);
        if (hides)
            ++hiding;
        stack.append({k, hides});
    }
    return visible;
}
