/*
 * Finds lines that look like reference definitions and writes known definitions out again as
 * Markdown, so that text parsed on its own can resolve labels defined elsewhere. The scan is
 * purely textual and yields candidates, while NoteReferences holds what is passed to add. Storing
 * and looking up both go through normalizedReferenceLabel, so their keys agree.
 */
#include "editor/preview/PreviewReferences.h"

#include <QSet>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Past the quote and list markers that may stand before a definition on its line.
qsizetype afterContainerMarkers(QStringView line)
{
    // Markers can nest, so each turn peels off one: in "> 1. [a]: x" the loop passes ">" and then
    // "1. " and returns 5, the index of "[".
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        const QChar c = line[i];
        if (c == u'>') {
            ++i;
            continue;
        }
        if ((c == u'-' || c == u'*' || c == u'+') && i + 1 < line.size() && isBlank(line[i + 1])) {
            i += 2;
            continue;
        }
        qsizetype d = i;
        // At most nine digits make a list number; a tenth leaves d on a digit, so the marker test
        // below fails.
        while (d < line.size() && d - i < 9 && line[d].isDigit())
            ++d;
        if (d > i && d + 1 < line.size() && (line[d] == u'.' || line[d] == u')') && isBlank(line[d + 1])) {
            i = d + 2;
            continue;
        }
        break;
    }
    return i;
}

// The label of "[label]:" at the start of the view, escapes kept; empty when there is none.
QStringView definitionLabelAt(QStringView rest)
{
    if (!rest.startsWith(u'['))
        return {};
    for (qsizetype j = 1; j < rest.size(); ++j) {
        const QChar c = rest[j];
        // Steps over the escaped character, so "\]" does not end the label.
        if (c == u'\\') {
            ++j;
        } else if (c == u'[') {
            return {};
        } else if (c == u']') {
            // j > 1 refuses the empty label of "[]:".
            if (j > 1 && j + 1 < rest.size() && rest[j + 1] == u':')
                return rest.sliced(1, j - 1);
            return {};
        }
    }
    return {};
}

template <typename Found>
void forEachCandidateLabel(QStringView text, Found found)
{
    // Only lines with "]:" can define: those are found from each "]".
    for (qsizetype at = text.indexOf(u']'); at >= 0;) {
        if (at + 1 >= text.size() || text[at + 1] != u':') {
            at = text.indexOf(u']', at + 1);
            continue;
        }
        // On the first line lastIndexOf gives -1, which makes the start 0.
        const qsizetype start = text.lastIndexOf(u'\n', at) + 1;
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        const QStringView label = definitionLabelAt(line.sliced(afterContainerMarkers(line)));
        if (!label.isEmpty() && !found(label))
            return;
        // The whole line has been tested, so the search resumes at its end and a line with several
        // "]:" is reported at most once.
        at = end < text.size() ? text.indexOf(u']', end) : -1;
    }
}

// A destination in angle brackets and a title in quotes that read back as the given texts.
QString escapeDestination(const QString &url)
{
    QString out;
    for (const QChar c : url) {
        // "&" is escaped too, since a literal "&amp;" in the target would otherwise be read back
        // as "&".
        if (c == u'\\' || c == u'<' || c == u'>' || c == u'&')
            out += u'\\';
        out += c;
    }
    return out;
}

QString escapeTitle(const QString &title)
{
    QString out;
    for (const QChar c : title) {
        if (c == u'\\' || c == u'"' || c == u'&')
            out += u'\\';
        out += c;
    }
    return out;
}

}  // namespace

QStringList candidateDefinitionLabels(QStringView text)
{
    QStringList labels;
    forEachCandidateLabel(text, [&labels](QStringView label) {
        labels.append(label.toString());
        return true;
    });
    return labels;
}

bool hasDefinitionMark(QStringView text)
{
    // Looser than hasReferenceDefinition: "a]: b" passes here but has no label at the start of its
    // line.
    for (qsizetype at = text.indexOf(u']'); at >= 0; at = text.indexOf(u']', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == u':')
            return true;
    }
    return false;
}

bool hasReferenceDefinition(QStringView text)
{
    bool any = false;
    forEachCandidateLabel(text, [&any](QStringView) {
        any = true;
        // Returning false stops the scan at the first candidate.
        return false;
    });
    return any;
}

QString normalizedReferenceLabel(QStringView label)
{
    // Simple case folding, plus the full folding of the sharp s that the parser applies.
    QString key = label.toString().toCaseFolded();
    key.replace(u'\u00DF', QStringLiteral("ss"));
    return key.simplified();
}

void NoteReferences::add(const QString &label, const QString &url, const QString &title)
{
    const QString key = normalizedReferenceLabel(label);
    // The first definition of a label wins, so definitions must be added in text order. A label of
    // only white space has an empty key and is dropped.
    if (key.isEmpty() || m_lines.contains(key))
        return;
    QString line = u'[' + label + QStringLiteral("]: <") + escapeDestination(url) + u'>';
    if (!title.isEmpty())
        line += QStringLiteral(" \"") + escapeTitle(title) + u'"';
    line += u'\n';
    m_lines.insert(key, line.toUtf8());
}

QByteArray NoteReferences::definitionsFor(const QList<QStringView> &texts, int *lineCount) const
{
    QByteArray out;
    int lines = 0;
    if (!m_lines.isEmpty()) {
        QSet<QString> used;
        for (const QStringView text : texts) {
            // The text inside each innermost pair of brackets may be a label.
            qsizetype open = -1;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text[i];
                if (c == u'\\') {
                    ++i;
                } else if (c == u'[') {
                    // A later "[" replaces the earlier one, so "[a [b]" looks up "b".
                    open = i;
                } else if (c == u']' && open >= 0 && i - open <= 1000) {
                    // The distance limit allows labels of up to 999 units. Past it, open stays
                    // set, but later "]" are farther still, so nothing matches until another "["
                    // comes.
                    const QString key = normalizedReferenceLabel(text.sliced(open + 1, i - open - 1));
                    open = -1;
                    const auto it = m_lines.constFind(key);
                    // used spans all the texts, so a label they share is written once, in order of
                    // first use.
                    if (it != m_lines.constEnd() && !used.contains(key)) {
                        used.insert(key);
                        out += *it;
                        ++lines;
                    }
                }
            }
        }
    }
    // The blank line keeps the text that follows from being read as part of the last definition.
    // It is counted as well: two used labels report 3 lines.
    if (!out.isEmpty()) {
        out += '\n';
        ++lines;
    }
    if (lineCount)
        *lineCount = lines;
    return out;
}
