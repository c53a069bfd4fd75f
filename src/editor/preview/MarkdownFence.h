#pragma once

#include <QChar>
#include <QStringView>

#include <optional>

// Fenced code block lines, read the way CommonMark reads them.

// The run of "`" or "~" that opened a fence.
struct FenceRun
{
    QChar ch;
    int length = 0;
    int indent = 0;  // columns of white space before the run

    bool operator==(const FenceRun &) const = default;
};

// Leading blanks and tabs of a line: their count and the columns they fill (tab stops of 4).
struct LineIndent
{
    int chars = 0;
    int columns = 0;
};
LineIndent leadingIndent(QStringView line);

// A fence opening: at most maxIndent columns of blanks and tabs (any number when negative), then
// three or more "`" or three or more "~"; after a backtick run the rest of the line holds no
// backtick (else it is a code span, not a fence).
std::optional<FenceRun> fenceOpening(QStringView line, int maxIndent = -1);

// Whether the line closes the fence: a run of the same character at least as long, nothing but
// white space after it, and no more than three columns of indentation beyond the opening's
// (or no more than maxIndent columns when that is not negative).
bool closesFence(QStringView line, const FenceRun &open, int maxIndent = -1);
