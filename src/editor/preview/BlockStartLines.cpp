/*
 * Scans the lines of a chunk once, from top to bottom, and records where its top-level blocks
 * begin. The state carried between lines is the open fence, if there is one, and the kind of the
 * block opened last. The tests run in order of precedence, so moving one changes how an ambiguous
 * line is read.
 */
#include "editor/preview/BlockStartLines.h"

#include "editor/preview/MarkdownFence.h"

#include <QRegularExpression>

#include <optional>

namespace {

QStringView stripLeading(QStringView s)
{
    int i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return s.mid(i);
}

QStringView stripTrailing(QStringView s)
{
    int n = int(s.size());
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

}  // namespace

QList<int> findBlockStartLines(const QStringList &lines)
{
    // The marks must be followed by white space or the line's end, so "#tag" is no heading.
    static const QRegularExpression heading(QStringLiteral("^#{1,6}(?:\\s|$)"));
    static const QRegularExpression underline(QStringLiteral("^(?:=+|-+)$"));
    // The same mark three times or more, with blanks allowed between. "- - -" also looks like a
    // list item, which is why the rule is tested first.
    static const QRegularExpression rule(QStringLiteral("^([-*_])(?:[ \\t]*\\1){2,}[ \\t]*$"));
    static const QRegularExpression listItem(QStringLiteral("^(?:([-+*])|(\\d{1,9})[.)])(?:\\s|$)"));

    QList<int> starts;
    OpenBlock open = OpenBlock::None;
    std::optional<FenceRun> fence;

    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (fence) {
            // Within a fence no line can start a block, and a fence that is never closed takes the
            // rest of the chunk.
            if (closesFence(line, *fence))
                fence.reset();
            continue;
        }
        const QStringView text = stripLeading(line);
        if (text.isEmpty())
            continue;
        const int indent = int(line.size() - text.size());

        const auto start = [&](OpenBlock kind) {
            starts.append(i);
            open = kind;
        };

        // A line indented deeper than three characters cannot open one of these blocks; it goes
        // straight to the checks after them.
        if (indent <= 3) {
            if (const std::optional<FenceRun> opening = fenceOpening(line, 3)) {
                fence = opening;
                start(OpenBlock::Fenced);
                continue;
            }
            if (heading.match(text).hasMatch()) {
                start(OpenBlock::Heading);
                continue;
            }
            const QStringView trimmed = stripTrailing(text);
            // An underline turns the open paragraph into a heading whose start is already
            // recorded: "Title" and "---" give just one start. This has to come before the rule
            // test, which "---" also matches.
            if (open == OpenBlock::Paragraph && underline.match(trimmed).hasMatch()) {
                open = OpenBlock::Heading;
                continue;
            }
            if (rule.match(trimmed).hasMatch()) {
                start(OpenBlock::Rule);
                continue;
            }
            if (text.startsWith(u'>')) {
                if (open != OpenBlock::Quote)
                    start(OpenBlock::Quote);
                continue;
            }
            const QRegularExpressionMatch item = listItem.match(text);
            if (item.hasMatch()) {
                // Further items belong to the list that is already open and start nothing.
                if (open == OpenBlock::List)
                    continue;
                // Only a numbered item with 1 may interrupt a paragraph, as in CommonMark. A
                // wrapped line beginning with "12. " therefore falls through and continues the
                // paragraph.
                const bool numberedOtherThanOne = item.hasCaptured(2) && item.capturedView(2).toInt() != 1;
                if (!(open == OpenBlock::Paragraph && numberedOtherThanOne)) {
                    start(OpenBlock::List);
                    continue;
                }
            }
        }
        if (open == OpenBlock::Paragraph || open == OpenBlock::List || open == OpenBlock::Quote)
            continue;
        // Headings, rules and closed fences take no further lines, so text right after them opens
        // a paragraph.
        start(OpenBlock::Paragraph);
    }
    return starts;
}
