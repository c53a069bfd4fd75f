#pragma once

#include "editor/preview/SearchHighlighter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The rendered form of one top-level Markdown block: an immutable tree that a widget paints.
// Line numbers inside the tree are relative to the first line of the chunk it came from.

// What a link target may do when tapped.
enum class PreviewLinkTarget {
    Inert,       // nothing opens (unknown or unsafe scheme, empty target)
    External,    // http, https or mailto: opened by the system browser or mail program
    Attachment,  // a file under the attachment directory ("attachment/...")
    Fragment,    // "#..." inside the note
};
// Only "http:", "https:" and "mailto:" (any case, surrounding blanks ignored) open externally.
PreviewLinkTarget classifyLinkTarget(const QString &url);

// Inline style flags of a run.
namespace InlineStyle {
enum : unsigned {
    Emphasis = 1u << 0,
    Strong = 1u << 1,
    Strikethrough = 1u << 2,
    Code = 1u << 3,     // code span
    Link = 1u << 4,     // inside a link; url and linkTarget say where to
    RawHtml = 1u << 5,  // inline HTML, shown as the text it is
};
}

enum class PreviewInlineKind {
    Text,
    SoftBreak,  // a line end inside a paragraph; text is " "
    LineBreak,  // a hard line break; text is "\n"
    Image,      // text is the alt text, imageSource the target
};

// One run of inline content with the styles of its enclosing elements.
struct PreviewInline
{
    PreviewInlineKind kind = PreviewInlineKind::Text;
    QString text;
    unsigned styles = 0;
    QString url;  // target of the enclosing link
    QString title;
    PreviewLinkTarget linkTarget = PreviewLinkTarget::Inert;
    QString imageSource;
    // Search hits inside text (plain text runs only) and the number of the first of them among
    // all hits of the render.
    QList<KeywordMatch> hits;
    int firstHitIndex = 0;

    bool has(unsigned style) const { return (styles & style) != 0; }
};

enum class PreviewNodeKind {
    Paragraph,
    Heading,
    List,
    ListItem,
    Quote,
    CodeBlock,
    HtmlBlock,  // raw HTML: shown as plain text, never interpreted
    Table,
    TableRow,
    TableCell,
    ThematicBreak,
};

enum class TableAlign { None, Left, Center, Right };
enum class TaskState { None, Open, Done };

struct PreviewNode
{
    PreviewNodeKind kind = PreviewNodeKind::Paragraph;
    int firstLine = 0;
    int lastLine = 0;

    QList<PreviewInline> inlines;       // paragraph, heading, table cell
    std::vector<PreviewNode> children;  // list: items; item, quote: blocks; table: rows; row: cells

    int level = 0;  // heading 1 to 6

    // List.
    bool ordered = false;
    bool tight = true;
    int start = 1;
    // List item: its number from 0 (the marker shows index + 1 when ordered), the number of
    // enclosing lists minus one, and its check box.
    int index = 0;
    int depth = 0;
    TaskState task = TaskState::None;

    // Code and HTML blocks: the text without its final line end; the fence's language.
    QString code;
    QString language;
    bool fenced = false;

    // Table: one alignment per column; row: header or not; cell: its column's alignment.
    QList<TableAlign> alignments;
    bool header = false;
    TableAlign align = TableAlign::None;

    // Code lines as shown with their numbers (1 and up).
    QStringList codeLines() const;
    // The concatenated text of the inline runs (images give their alt text).
    QString plainText() const;
};

// One rendered block view; shared by the cache and every render that reuses it, never changed.
using PreviewView = std::shared_ptr<const PreviewNode>;
