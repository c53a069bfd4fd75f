#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// Reference definitions ("[label]: target") of a note, for a preview that parses the note chunk
// by chunk: each definition serves every chunk, as it would serve the whole text.

// The labels, as written, of the lines that may define a reference: "[label]:" after at most
// three blanks and any quote or list markers; the label may hold escaped brackets.
QStringList candidateDefinitionLabels(QStringView text);

// Whether the text holds "]:" anywhere.
bool hasDefinitionMark(QStringView text);

// Whether some line may define a reference (candidateDefinitionLabels finds one).
bool hasReferenceDefinition(QStringView text);

// The label as the parser compares labels: case folded, inner white space collapsed, trimmed.
QString normalizedReferenceLabel(QStringView label);

// The definitions the parser found, each once: by normalised label, a line that defines the
// label as the note's first definition of it does.
class NoteReferences
{
public:
    void add(const QString &label, const QString &url, const QString &title);
    bool contains(const QString &normalizedLabel) const { return m_lines.contains(normalizedLabel); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    qsizetype size() const { return m_lines.size(); }

    // The definition lines of the labels the texts use, then a blank line; empty when they use
    // none. lineCount, when given, gets the number of lines.
    QByteArray definitionsFor(const QList<QStringView> &texts, int *lineCount = nullptr) const;

private:
    QHash<QString, QByteArray> m_lines;
};
