/*
 * Recognises the lines that open and close a fenced code block. fenceOpening returns the run it
 * found, and closesFence takes that run to test later lines against it.
 */
#include "editor/preview/MarkdownFence.h"

LineIndent leadingIndent(QStringView line)
{
    LineIndent indent;
    for (const QChar c : line) {
        // A tab runs to the next multiple of 4: after two blanks it adds 2 columns but one char,
        // so columns serve for limits and chars for slicing.
        if (c == u' ')
            indent.columns += 1;
        else if (c == u'\t')
            indent.columns += 4 - indent.columns % 4;
        else
            break;
        ++indent.chars;
    }
    return indent;
}

namespace {

int runLength(QStringView text, QChar ch)
{
    int n = 0;
    while (n < text.size() && text[n] == ch)
        ++n;
    return n;
}

bool onlyWhiteSpace(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

}  // namespace

std::optional<FenceRun> fenceOpening(QStringView line, int maxIndent)
{
    const LineIndent indent = leadingIndent(line);
    if (maxIndent >= 0 && indent.columns > maxIndent)
        return std::nullopt;
    const QStringView text = line.mid(indent.chars);
    if (text.isEmpty() || (text[0] != u'`' && text[0] != u'~'))
        return std::nullopt;
    const QChar ch = text[0];
    const int length = runLength(text, ch);
    if (length < 3)
        return std::nullopt;
    if (ch == u'`' && text.mid(length).contains(u'`'))
        return std::nullopt;
    return FenceRun{ch, length, indent.columns};
}

bool closesFence(QStringView line, const FenceRun &open, int maxIndent)
{
    const LineIndent indent = leadingIndent(line);
    // A given maxIndent replaces the allowance taken from the opening: with an opening at 2 the
    // limit is 5 columns by default, but 3 when maxIndent is 3.
    if (indent.columns > (maxIndent >= 0 ? maxIndent : open.indent + 3))
        return false;
    const QStringView text = line.mid(indent.chars);
    const int length = runLength(text, open.ch);
    return length >= 3 && length >= open.length && onlyWhiteSpace(text.mid(length));
}
