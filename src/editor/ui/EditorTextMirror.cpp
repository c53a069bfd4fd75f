#include "editor/ui/EditorTextMirror.h"

#include "editor/LineIndex.h"
#include "editor/TextDiff.h"

#include <QDebug>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Characters that the document shows as a line end although the text holds no "\n" there.
bool isExtraBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

int countExtraBreaks(QStringView s)
{
    int n = 0;
    for (QChar c : s)
        n += isExtraBreak(c) ? 1 : 0;
    return n;
}

} // namespace

EditorTextMirror::EditorTextMirror(QTextDocument &document) : m_document(document)
{
}

int EditorTextMirror::lineCount() const
{
    return m_extraBreaks == 0 ? m_document.blockCount() : countLines(m_text);
}

int EditorTextMirror::paragraphIndexAt(int offset) const
{
    const int clamped = std::clamp(offset, 0, int(m_text.size()));
    if (m_extraBreaks == 0) {
        const QTextBlock block = m_document.findBlock(clamped);
        if (block.isValid())
            return block.blockNumber();
    }
    return int(QStringView(m_text).first(clamped).count(u'\n'));
}

void EditorTextMirror::mark()
{
    m_markText = m_text;
    m_sinceMark = ChangedRange{m_text.size(), 0};
}

std::optional<ChangedRange> EditorTextMirror::knownChangeFrom(const QString &before) const
{
    if (before.constData() != m_markText.constData() || before.size() != m_markText.size())
        return std::nullopt;
    return m_sinceMark;
}

void EditorTextMirror::noteEdit(qsizetype position, qsizetype removed)
{
    m_sinceMark = afterEdit(m_sinceMark, m_text.size(), position, removed);
}

bool EditorTextMirror::inStep() const
{
    return m_document.characterCount() - 1 == m_text.size();
}

QString EditorTextMirror::toDocumentText(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (c == u'\r')
            c = QChar::ParagraphSeparator;
    }
    return out;
}

void EditorTextMirror::show(const QString &target, const std::function<void()> &shown)
{
    const ChangedRange range = changedRange(m_text, target);
    if (range.prefix == m_text.size() && range.prefix == target.size()) {
        if (shown)
            shown();
        return;
    }
    const int p = int(range.prefix);
    const int oldEnd = int(m_text.size() - range.suffix);
    const int newEnd = int(target.size() - range.suffix);
    const QStringView removed = QStringView(m_text).sliced(p, oldEnd - p);
    const QStringView inserted = QStringView(target).sliced(p, newEnd - p);
    const int insertedBreaks = countExtraBreaks(inserted);
    m_extraBreaks += insertedBreaks - countExtraBreaks(removed);
    noteEdit(p, oldEnd - p);
    // The toolkit lays a changed range out at once, however long; a whole new layout it makes in
    // steps between events. A large change is taken with the layout off, then laid out anew.
    const QSizeF page = m_document.pageSize();
    const bool relayout = removed.size() + inserted.size() >= kLargeChange && !page.isNull();
    if (relayout)
        m_document.setPageSize(QSizeF(0, 0));
    QTextCursor cursor(&m_document);
    cursor.setPosition(p);
    cursor.setPosition(oldEnd, QTextCursor::KeepAnchor);
    // A whole text without characters to convert goes in as it is, not as a copy.
    const bool whole = p == 0 && newEnd == target.size();
    cursor.insertText(whole && insertedBreaks == 0 ? target : toDocumentText(inserted));
    m_text = target;
    if (!inStep())
        qWarning().noquote() << "Editor field out of step: " + QString::number(m_document.characterCount() - 1)
                                    + QStringLiteral(" / ") + QString::number(m_text.size());
    // A caret placed while the layout is off does not have the text laid out up to it first.
    if (shown)
        shown();
    if (relayout)
        m_document.setPageSize(page);
}

void EditorTextMirror::take(int position, int added)
{
    const int newLength = m_document.characterCount() - 1;
    const int oldLength = int(m_text.size());
    // The reported range may run over the final paragraph end; what changed must add up.
    const int inserted = std::clamp(added, 0, std::max(0, newLength - position));
    const int taken = oldLength - newLength + inserted;
    if (position < 0 || position > oldLength || taken < 0 || position + taken > oldLength) {
        qWarning().noquote() << "Editor field text read again from its document";
        noteEdit(0, m_text.size());
        m_text = documentText(0, newLength);
        m_extraBreaks = 0;
        return;
    }
    const QString piece = documentText(position, inserted);
    m_extraBreaks -= countExtraBreaks(QStringView(m_text).sliced(position, taken));
    noteEdit(position, taken);
    m_text.replace(position, taken, piece);
}

QString EditorTextMirror::documentText(int position, int length) const
{
    if (length <= 0)
        return QString();
    QTextCursor c(&m_document);
    c.setPosition(position);
    c.setPosition(position + length, QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    for (QChar &ch : s) {
        if (ch == QChar::ParagraphSeparator)
            ch = u'\n';
    }
    return s;
}
