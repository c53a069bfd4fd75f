#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Line-wise Markdown formatting used by the toolbar: headings, quotes and lists on whole lines.

// "H1" .. "H5".
bool isHeadingKey(const QString &key);
// The heading keys, "列表", "有序" and "引用".
bool isLineFormatKey(const QString &key);
// "# " .. "##### " for "H1" .. "H5"; empty for any other key.
QString headingPrefix(const QString &key);
// Whether the line, less its leading white space, starts with one to five "#" and white space.
bool hasHeadingPrefix(const QString &line);

// 0 for offsets below 1, else one past the last "\n" before offset.
int lineStartAt(const QString &text, int offset);
// The first "\n" at or after offset, or the text length.
int lineEndAt(const QString &text, int offset);

// What goes before a new heading at s so that the line above it is empty: "" at 0, "\n" at 1,
// "" when the two characters before s are line ends, else "\n".
QString blankLineBefore(const QString &text, int s);

// A heading key sets that heading (replacing another one); "引用" adds or removes "> ". The
// line's leading white space stays in front.
QString toggleLinePrefix(const QString &key, const QString &line);

// One nesting level while numbering list lines.
struct ListLevel
{
    int indentWidth = 0;
    QString linePrefix;
    int itemCounter = 0;
    int markerWidth = 3;
};

// Turns lines into list items ("1. " counted per level when ordered, else "- "), or removes the
// marker from lines that have one. Nested lines are re-indented under their parent's text; an
// empty line restarts the numbering.
QStringList numberListLines(const QStringList &lines, bool ordered);

// The block split at "\n", each line formatted for key, joined again.
QString formatLines(const QString &key, const QString &block);
