#include "editor/preview/MarkdownBlockParser.h"

#include <QMutexLocker>

#include "editor/preview/NumberedListNode.h"
#include "editor/preview/PreviewReferences.h"
#include "editor/preview/PreviewWorkBound.h"
#include "editor/preview/SearchHighlighter.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm_version.h>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#include <cmark-gfm/node.h>
#pragma GCC diagnostic pop

#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <vector>

namespace {

constexpr const char *kExtensions[] = {"table", "strikethrough", "autolink", "tasklist", "tagfilter"};

QString literalOf(cmark_node *node)
{
    const char *s = cmark_node_get_literal(node);
    return s ? QString::fromUtf8(s) : QString();
}

// The UTF-8 literal of a text, code span or inline HTML node, valid while its document lives.
// Read in place when the library is the one whose node layout was compiled in:
// cmark_node_get_literal copies each literal first to end it with a NUL.
QByteArrayView inlineLiteralBytes(cmark_node *node)
{
    static const bool sameLayout = cmark_version() == CMARK_GFM_VERSION;
    if (!sameLayout)
        return QByteArrayView(cmark_node_get_literal(node));
    const cmark_chunk &literal = node->as.literal;
    return QByteArrayView(reinterpret_cast<const char *>(literal.data), literal.len);
}

QString textOf(QByteArrayView utf8)
{
    return utf8.isEmpty() ? QString::fromUtf8("") : QString::fromUtf8(utf8);
}

bool isAscii(QByteArrayView bytes)
{
    for (const char b : bytes) {
        if (static_cast<unsigned char>(b) >= 0x80)
            return false;
    }
    return true;
}

// Texts of runs converted together: the ASCII ones into one string that each shares, a part of
// it per run, instead of a string of their own.
class RunTexts
{
public:
    void add(qsizetype run, QByteArrayView bytes)
    {
        const bool ascii = !bytes.isEmpty() && isAscii(bytes);
        if (ascii)
            m_asciiSize += bytes.size();
        m_pending.append({run, bytes, ascii});
    }

    void fill(QList<PreviewInline> &runs)
    {
        QString whole;
        char16_t *next = nullptr;
        if (m_asciiSize > 0) {
            whole = QString(m_asciiSize, Qt::Uninitialized);
            next = reinterpret_cast<char16_t *>(whole.data());
        }
        for (const Pending &p : m_pending) {
            PreviewInline &run = runs[p.run];
            if (!p.ascii) {
                run.text = textOf(p.bytes);
                continue;
            }
            QString::DataPointer part = whole.data_ptr();
            part.ptr = next;
            part.size = p.bytes.size();
            for (const char b : p.bytes)
                *next++ = char16_t(b);
            run.text = QString(std::move(part));
        }
        m_pending.clear();
        m_asciiSize = 0;
    }

private:
    struct Pending
    {
        qsizetype run;
        QByteArrayView bytes;
        bool ascii;
    };
    QVarLengthArray<Pending, 16> m_pending;
    qsizetype m_asciiSize = 0;
};

bool typeIs(cmark_node *node, const char *name)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QString withoutFinalLineEnd(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

TableAlign alignFrom(uint8_t a)
{
    switch (a) {
    case 'l': return TableAlign::Left;
    case 'c': return TableAlign::Center;
    case 'r': return TableAlign::Right;
    default: return TableAlign::None;
    }
}

struct IterDeleter
{
    void operator()(cmark_iter *it) const { cmark_iter_free(it); }
};
// Walks a subtree without recursion, however deep it nests.
using Iter = std::unique_ptr<cmark_iter, IterDeleter>;

bool isInline(cmark_node *node)
{
    return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
}

// Calls enter for every node below root as the walk comes to it, in document order and without
// recursion. enter returns a node (the one entered or one of its ancestors below root) whose rest
// the walk then passes over, or nullptr to go on into the node.
template <typename Enter>
void walkBelow(cmark_node *root, Enter enter)
{
    const Iter it(cmark_iter_new(root));
    cmark_event_type event;
    while ((event = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
        cmark_node *c = cmark_iter_get_node(it.get());
        if (event != CMARK_EVENT_ENTER || c == root)
            continue;
        if (cmark_node *done = enter(c))
            cmark_iter_reset(it.get(), done, CMARK_EVENT_EXIT);
    }
}

// Plain text of inline children (image alt text).
void appendPlainText(cmark_node *node, QString &out)
{
    walkBelow(node, [&out](cmark_node *c) -> cmark_node * {
        switch (cmark_node_get_type(c)) {
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += u' ';
            break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            out += literalOf(c);
            break;
        default:
            break;
        }
        return nullptr;
    });
}

// The line of a table's header row. A table that splits a paragraph ("text" right above the
// header row) gets the paragraph's first line from the table extension, and the paragraph none.
int tableHeaderLine(cmark_node *table)
{
    cmark_node *header = cmark_node_first_child(table);
    cmark_node *body = header ? cmark_node_next(header) : nullptr;
    return body ? cmark_node_get_start_line(body) - 2 : cmark_node_get_end_line(table) - 1;
}

// The first and last source line of a block (the parser's numbers, from 1).
std::pair<int, int> sourceLines(cmark_node *n)
{
    int first = cmark_node_get_start_line(n);
    int last = cmark_node_get_end_line(n);
    if (typeIs(n, "table")) {
        first = std::max(first, tableHeaderLine(n));
    } else if (first == 0) {
        cmark_node *next = cmark_node_next(n);
        if (next && typeIs(next, "table")) {
            first = cmark_node_get_start_line(next);
            last = tableHeaderLine(next) - 1;
        }
    }
    return {first, std::max(first, last)};
}

// Converts the parsed tree of one chunk into block models.
class ModelBuilder
{
public:
    ModelBuilder(SearchHighlighter *highlighter, const MarkdownBlockParser::HitSink &onHits)
        : m_highlighter(highlighter), m_onHits(onHits)
    {
    }

    // The chunk whose blocks come next, the parser's line before its first line and its last
    // line (relative): a block closed by the blank line after the chunk ends on the chunk.
    void setChunk(int chunk, int lineOffset, int lastLine)
    {
        m_chunk = chunk;
        m_lineOffset = lineOffset;
        m_lastLine = lastLine;
    }
    void setBlockIndex(int index) { m_blockIndex = index; }
    int line(int cmarkLine) const { return std::min(cmarkLine - 1 - m_lineOffset, m_lastLine); }

    // nesting: the quotes and list items around the node.
    PreviewNode block(cmark_node *n, int listDepth, int nesting)
    {
        PreviewNode node;
        const auto [first, last] = sourceLines(n);
        node.firstLine = line(first);
        node.lastLine = line(last);
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_PARAGRAPH:
            node.kind = PreviewNodeKind::Paragraph;
            inlines(n, node.inlines);
            break;
        case CMARK_NODE_HEADING:
            node.kind = PreviewNodeKind::Heading;
            node.level = cmark_node_get_heading_level(n);
            inlines(n, node.inlines);
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            node.kind = PreviewNodeKind::ThematicBreak;
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            node.kind = PreviewNodeKind::Quote;
            children(n, node, listDepth, nesting + 1);
            break;
        case CMARK_NODE_LIST:
            return list(n, node, listDepth, nesting);
        case CMARK_NODE_ITEM:
            node.kind = PreviewNodeKind::ListItem;
            node.depth = listDepth;
            if (typeIs(n, "tasklist"))
                node.task = cmark_gfm_extensions_get_tasklist_item_checked(n) ? TaskState::Done : TaskState::Open;
            children(n, node, listDepth + 1, nesting + 1);
            break;
        case CMARK_NODE_CODE_BLOCK: {
            node.kind = PreviewNodeKind::CodeBlock;
            node.code = withoutFinalLineEnd(literalOf(n));
            int length = 0, offset = 0;
            char ch = 0;
            node.fenced = cmark_node_get_fenced(n, &length, &offset, &ch) != 0;
            const char *info = cmark_node_get_fence_info(n);
            if (info) {
                const QString infoText = QString::fromUtf8(info).trimmed();
                static const QRegularExpression space(QStringLiteral("\\s"));
                const qsizetype end = infoText.indexOf(space);
                node.language = end < 0 ? infoText : infoText.left(end);
            }
            break;
        }
        case CMARK_NODE_HTML_BLOCK:
            node.kind = PreviewNodeKind::HtmlBlock;
            node.code = withoutFinalLineEnd(literalOf(n));
            break;
        default:
            if (typeIs(n, "table"))
                return table(n, node);
            // Anything else is shown as the text it holds.
            node.kind = PreviewNodeKind::Paragraph;
            if (cmark_node_first_child(n)) {
                inlines(n, node.inlines);
            } else {
                PreviewInline run;
                run.text = withoutFinalLineEnd(literalOf(n));
                node.inlines.append(run);
            }
        }
        return node;
    }

private:
    struct InlineContext
    {
        unsigned styles = 0;
        QString url;
        QString title;
        PreviewLinkTarget target = PreviewLinkTarget::Inert;
    };

    // The blocks of a quote or list item at the given nesting.
    void children(cmark_node *n, PreviewNode &node, int listDepth, int nesting)
    {
        if (nesting > MarkdownBlockParser::maxBlockNesting) {
            if (cmark_node_first_child(n))
                node.children.push_back(flattened(n));
            return;
        }
        node.children.reserve(childCount(n));
        for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c))
            node.children.push_back(block(c, listDepth, nesting));
    }

    static size_t childCount(cmark_node *n)
    {
        size_t count = 0;
        for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c))
            ++count;
        return count;
    }

    // Everything inside the container as one paragraph, block after block on lines of their own.
    PreviewNode flattened(cmark_node *container)
    {
        PreviewNode node;
        node.kind = PreviewNodeKind::Paragraph;
        node.firstLine = line(cmark_node_get_start_line(cmark_node_first_child(container)));
        node.lastLine = std::max(node.firstLine, line(cmark_node_get_end_line(container)));
        const auto separate = [&node] {
            if (node.inlines.isEmpty())
                return;
            PreviewInline run;
            run.kind = PreviewInlineKind::LineBreak;
            run.text = QStringLiteral("\n");
            node.inlines.append(std::move(run));
        };
        walkBelow(container, [&](cmark_node *c) -> cmark_node * {
            const cmark_node_type type = cmark_node_get_type(c);
            if (type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK) {
                PreviewInline run;
                run.styles = type == CMARK_NODE_CODE_BLOCK ? InlineStyle::Code : InlineStyle::RawHtml;
                run.text = withoutFinalLineEnd(literalOf(c));
                if (!run.text.isEmpty()) {
                    separate();
                    node.inlines.append(std::move(run));
                }
            } else if (isInline(c)) {
                // The first inline of a paragraph, heading or cell: take all of them at once.
                cmark_node *owner = cmark_node_parent(c);
                separate();
                inlines(owner, node.inlines);
                return owner;
            }
            return nullptr;
        });
        return node;
    }

    PreviewNode list(cmark_node *n, const PreviewNode &shape, int listDepth, int nesting)
    {
        const bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
        NumberedListNode list(ordered, ordered ? std::optional<QString>(QString::number(cmark_node_get_list_start(n)))
                                               : std::nullopt);
        list.reserve(childCount(n));
        for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c))
            list.accept(block(c, listDepth, nesting));
        PreviewNode node = list.take();
        node.firstLine = shape.firstLine;
        node.lastLine = shape.lastLine;
        node.tight = cmark_node_get_list_tight(n) != 0;
        return node;
    }

    PreviewNode table(cmark_node *n, PreviewNode node)
    {
        node.kind = PreviewNodeKind::Table;
        const int columns = cmark_gfm_extensions_get_table_columns(n);
        const uint8_t *aligns = cmark_gfm_extensions_get_table_alignments(n);
        for (int i = 0; i < columns; ++i)
            node.alignments.append(aligns ? alignFrom(aligns[i]) : TableAlign::None);
        node.children.reserve(childCount(n));
        for (cmark_node *r = cmark_node_first_child(n); r; r = cmark_node_next(r)) {
            PreviewNode row;
            row.kind = PreviewNodeKind::TableRow;
            row.header = typeIs(r, "table_header");
            row.firstLine = row.header ? node.firstLine : line(cmark_node_get_start_line(r));
            row.lastLine = row.header ? node.firstLine : std::max(row.firstLine, line(cmark_node_get_end_line(r)));
            int column = 0;
            row.children.reserve(childCount(r));
            for (cmark_node *c = cmark_node_first_child(r); c; c = cmark_node_next(c), ++column) {
                PreviewNode cell;
                cell.kind = PreviewNodeKind::TableCell;
                cell.firstLine = row.firstLine;
                cell.lastLine = row.lastLine;
                cell.header = row.header;
                cell.align = column < node.alignments.size() ? node.alignments[column] : TableAlign::None;
                inlines(c, cell.inlines);
                row.children.push_back(std::move(cell));
            }
            node.children.push_back(std::move(row));
        }
        return node;
    }

    // The inline content of a block as runs; nesting of any depth is walked without recursion.
    // A run for a node without inline children (text, breaks, code, raw HTML); false for others.
    // Texts taken from the node's literal come with texts.fill(out).
    bool leaf(cmark_node *c, const InlineContext &ctx, QList<PreviewInline> &out, RunTexts &texts)
    {
        switch (cmark_node_get_type(c)) {
        case CMARK_NODE_TEXT: {
            PreviewInline run = runIn(ctx);
            if (!m_highlighter) {
                texts.add(out.size(), inlineLiteralBytes(c));
            } else {
                // The highlighter sees every text as it comes.
                run.text = textOf(inlineLiteralBytes(c));
                HighlightedText h = m_highlighter->highlightTextNode(run.text);
                run.firstHitIndex = h.firstHitIndex;
                run.hits = std::move(h.matches);
                if (!run.hits.isEmpty() && m_onHits)
                    m_onHits(m_chunk, m_blockIndex, int(run.hits.size()));
            }
            out.append(std::move(run));
            return true;
        }
        case CMARK_NODE_SOFTBREAK: {
            PreviewInline run = runIn(ctx);
            run.kind = PreviewInlineKind::SoftBreak;
            run.text = QStringLiteral(" ");
            out.append(std::move(run));
            return true;
        }
        case CMARK_NODE_LINEBREAK: {
            PreviewInline run = runIn(ctx);
            run.kind = PreviewInlineKind::LineBreak;
            run.text = QStringLiteral("\n");
            out.append(std::move(run));
            return true;
        }
        case CMARK_NODE_CODE: {
            PreviewInline run = runIn(ctx);
            run.styles |= InlineStyle::Code;
            texts.add(out.size(), inlineLiteralBytes(c));
            out.append(std::move(run));
            return true;
        }
        case CMARK_NODE_HTML_INLINE: {
            PreviewInline run = runIn(ctx);
            run.styles |= InlineStyle::RawHtml;
            texts.add(out.size(), inlineLiteralBytes(c));
            out.append(std::move(run));
            return true;
        }
        default:
            return false;
        }
    }

    void inlines(cmark_node *parent, QList<PreviewInline> &out)
    {
        // Most blocks hold only plain runs: those are taken without a walk.
        int count = 0;
        bool flat = true;
        for (cmark_node *c = cmark_node_first_child(parent); c && flat; c = cmark_node_next(c)) {
            ++count;
            const cmark_node_type type = cmark_node_get_type(c);
            flat = type == CMARK_NODE_TEXT || type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK
                || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE;
        }
        out.reserve(out.size() + count);
        RunTexts texts;
        if (flat) {
            const InlineContext none;
            for (cmark_node *c = cmark_node_first_child(parent); c; c = cmark_node_next(c))
                leaf(c, none, out, texts);
            texts.fill(out);
            return;
        }
        // The open inline containers and the context each gives its content.
        struct Open
        {
            cmark_node *node;
            InlineContext ctx;
        };
        QVarLengthArray<Open, 8> open;
        open.append({parent, {}});
        const Iter it(cmark_iter_new(parent));
        cmark_event_type event;
        while ((event = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
            cmark_node *c = cmark_iter_get_node(it.get());
            if (c == parent)
                continue;
            if (event == CMARK_EVENT_EXIT) {
                if (open.back().node == c)
                    open.removeLast();
                continue;
            }
            const InlineContext ctx = open.back().ctx;
            if (leaf(c, ctx, out, texts))
                continue;
            switch (cmark_node_get_type(c)) {
            case CMARK_NODE_EMPH:
                open.append({c, withStyle(ctx, InlineStyle::Emphasis)});
                break;
            case CMARK_NODE_STRONG:
                open.append({c, withStyle(ctx, InlineStyle::Strong)});
                break;
            case CMARK_NODE_LINK: {
                InlineContext link = withStyle(ctx, InlineStyle::Link);
                link.url = QString::fromUtf8(cmark_node_get_url(c));
                link.title = QString::fromUtf8(cmark_node_get_title(c));
                link.target = classifyLinkTarget(link.url);
                open.append({c, std::move(link)});
                break;
            }
            case CMARK_NODE_IMAGE: {
                PreviewInline run = runIn(ctx);
                run.kind = PreviewInlineKind::Image;
                run.imageSource = QString::fromUtf8(cmark_node_get_url(c));
                const QString title = QString::fromUtf8(cmark_node_get_title(c));
                if (!title.isEmpty())
                    run.title = title;
                appendPlainText(c, run.text);
                out.append(std::move(run));
                // The alt text is taken; go on after the image.
                cmark_iter_reset(it.get(), c, CMARK_EVENT_EXIT);
                break;
            }
            default:
                if (typeIs(c, "strikethrough")) {
                    open.append({c, withStyle(ctx, InlineStyle::Strikethrough)});
                } else if (cmark_node_first_child(c)) {
                    open.append({c, ctx});
                } else {
                    PreviewInline run = runIn(ctx);
                    run.text = literalOf(c);
                    if (!run.text.isEmpty())
                        out.append(std::move(run));
                }
            }
        }
        texts.fill(out);
    }

    static InlineContext withStyle(InlineContext ctx, unsigned style)
    {
        ctx.styles |= style;
        return ctx;
    }

    static PreviewInline runIn(const InlineContext &ctx)
    {
        PreviewInline run;
        run.styles = ctx.styles;
        run.url = ctx.url;
        run.title = ctx.title;
        run.linkTarget = ctx.target;
        return run;
    }

    int m_chunk = 0;
    int m_lineOffset = 0;
    int m_lastLine = 0;
    SearchHighlighter *m_highlighter = nullptr;
    const MarkdownBlockParser::HitSink &m_onHits;
    int m_blockIndex = 0;
};

struct DocumentDeleter
{
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};
using Document = std::unique_ptr<cmark_node, DocumentDeleter>;

// Between chunks parsed as one document stands a line of U+E000 (a private use character) with
// a blank line on either side: it closes every open block but fences and raw HTML that waits for
// its end, and it is a paragraph of its own.

// Chunks parsed together at most, in UTF-16 units.
constexpr qsizetype kBatchChars = 16384;

int lineCountOf(QStringView text)
{
    return int(text.count(u'\n')) + 1;
}

// One document of chunks: where each chunk starts and ends and where the separators stand (the
// parser's line numbers, from 1).
struct Batch
{
    QList<int> chunks;  // indices into the parse's chunk list
    QByteArray bytes;
    QList<int> firstLines;
    QList<int> lastLines;
    QList<int> separatorLines;
};

bool isBlankChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Whether a line of the text starts (after blanks and quote markers) with one of the characters:
// where raw HTML or a fence may open and stay open past the text.
bool someLineStartsWith(QStringView text, QStringView starts)
{
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (isBlankChar(text[i]) || text[i] == u'>'))
            ++i;
        if (i < text.size() && starts.contains(text[i]))
            return true;
        const qsizetype end = text.indexOf(u'\n', i);
        if (end < 0)
            break;
        i = end + 1;
    }
    return false;
}

// Whether the chunk after a blank line may continue a block of the chunk before it: it starts
// indented or with a list marker, or the one before may leave raw HTML or a fence open. Then a
// separator line stands between them.
bool needsSeparator(QStringView before, QStringView after)
{
    const QChar first = after.isEmpty() ? QChar() : after[0];
    if (isBlankChar(first) || first == u'-' || first == u'+' || first == u'*' || first.isDigit())
        return true;
    return someLineStartsWith(before, u"<`~");
}

Batch makeBatch(const QList<QStringView> &chunks, const QList<int> &indices, const NoteReferences *references)
{
    Batch batch;
    batch.chunks = indices;
    int line = 1;
    qsizetype chars = 0;
    for (int i : indices)
        chars += chunks.at(i).size() + 5;
    QString text;
    text.reserve(chars);
    for (qsizetype k = 0; k < indices.size(); ++k) {
        const QStringView chunk = chunks.at(indices.at(k));
        if (k > 0) {
            // After the previous chunk's last line a blank line, and when needed the separator
            // and another blank line.
            if (needsSeparator(chunks.at(indices.at(k - 1)), chunk)) {
                text += QStringLiteral("\n\n\uE000\n\n");
                batch.separatorLines.append(line + 2);
                line += 4;
            } else {
                text += QStringLiteral("\n\n");
                line += 2;
            }
        }
        batch.firstLines.append(line);
        text += chunk;
        line += lineCountOf(chunk) - 1;
        batch.lastLines.append(line);
    }
    if (references) {
        QList<QStringView> texts;
        for (int i : indices)
            texts.append(chunks.at(i));
        int definitionLines = 0;
        batch.bytes = references->definitionsFor(texts, &definitionLines);
        for (QList<int> *lines : {&batch.firstLines, &batch.lastLines, &batch.separatorLines}) {
            for (int &l : *lines)
                l += definitionLines;
        }
    }
    batch.bytes += text.toUtf8();
    return batch;
}

// The top-level nodes of each chunk of the batch, or none when some block ran past its chunk
// (a block closed by the blank line after its chunk may end on that line).
std::optional<QList<QList<cmark_node *>>> splitBatch(cmark_node *doc, const Batch &batch)
{
    QList<QList<cmark_node *>> out(batch.chunks.size());
    qsizetype chunk = 0;
    qsizetype separator = 0;
    const qsizetype count = batch.chunks.size();
    for (cmark_node *n = cmark_node_first_child(doc); n; n = cmark_node_next(n)) {
        const auto [first, last] = sourceLines(n);
        if (last < batch.firstLines.front())
            continue;  // the definitions before the first chunk give no blocks
        while (separator < batch.separatorLines.size() && batch.separatorLines.at(separator) < first)
            ++separator;
        if (separator < batch.separatorLines.size() && batch.separatorLines.at(separator) == first) {
            if (cmark_node_get_type(n) != CMARK_NODE_PARAGRAPH || last != first)
                return std::nullopt;
            continue;
        }
        while (chunk < count && first > batch.lastLines.at(chunk))
            ++chunk;
        if (chunk >= count || first < batch.firstLines.at(chunk))
            return std::nullopt;
        if (last > batch.lastLines.at(chunk) + 1)
            return std::nullopt;
        out[chunk].append(n);
    }
    return out;
}

}  // namespace

PreviewView plainTextView(QStringView chunkText)
{
    // One run: its line ends break the lines where it is laid out.
    auto node = std::make_shared<PreviewNode>();
    node->kind = PreviewNodeKind::Paragraph;
    node->lastLine = lineCountOf(chunkText) - 1;
    PreviewInline run;
    run.text = chunkText.toString();
    node->inlines.append(std::move(run));
    return node;
}

QRecursiveMutex &MarkdownBlockParser::parseLock()
{
    static QRecursiveMutex lock;
    return lock;
}

MarkdownBlockParser::MarkdownBlockParser()
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    m_parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    for (const char *name : kExtensions) {
        if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(m_parser, ext);
    }
}

MarkdownBlockParser::~MarkdownBlockParser()
{
    cmark_parser_free(m_parser);
}

namespace {

Document parseBytes(cmark_parser *parser, const QByteArray &bytes, int &documents)
{
    ++documents;
    QMutexLocker lock(&MarkdownBlockParser::parseLock());
    cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
    return Document(cmark_parser_finish(parser));
}

}  // namespace

QList<QList<MarkdownBlockParser::Block>> MarkdownBlockParser::parseNote(const QList<QStringView> &chunks,
                                                                        SearchHighlighter *highlighter,
                                                                        const HitSink &onHits)
{
    return parse(chunks, nullptr, true, highlighter, onHits);
}

QList<QList<MarkdownBlockParser::Block>> MarkdownBlockParser::parseChunks(const QList<QStringView> &chunks,
                                                                          const NoteReferences *references,
                                                                          SearchHighlighter *highlighter,
                                                                          const HitSink &onHits)
{
    return parse(chunks, references, false, highlighter, onHits);
}

QList<QList<MarkdownBlockParser::Block>> MarkdownBlockParser::parse(const QList<QStringView> &chunks,
                                                                    const NoteReferences *references, bool wholeNote,
                                                                    SearchHighlighter *highlighter,
                                                                    const HitSink &onHits)
{
    QList<QList<Block>> out(chunks.size());
    if (references && references->isEmpty())
        references = nullptr;
    ModelBuilder builder(highlighter, onHits);
    const auto build = [&](const Batch &batch, const QList<QList<cmark_node *>> &nodes) {
        // In the order of the chunks, which the batch may not keep: the highlighter counts hits
        // in document order.
        QList<qsizetype> positions(batch.chunks.size());
        std::iota(positions.begin(), positions.end(), 0);
        std::sort(positions.begin(), positions.end(),
                  [&batch](qsizetype a, qsizetype b) { return batch.chunks.at(a) < batch.chunks.at(b); });
        // The views of the whole document share one allocation and one owner.
        size_t total = 0;
        for (const QList<cmark_node *> &chunkNodes : nodes)
            total += size_t(chunkNodes.size());
        auto arena = std::make_shared<std::vector<PreviewNode>>();
        arena->reserve(total);
        for (const qsizetype k : positions) {
            const int chunk = batch.chunks.at(k);
            builder.setChunk(chunk, batch.firstLines.at(k) - 1, lineCountOf(chunks.at(chunk)) - 1);
            QList<Block> &blocks = out[chunk];
            blocks.reserve(nodes.at(k).size());
            for (cmark_node *n : nodes.at(k)) {
                builder.setBlockIndex(int(blocks.size()));
                const PreviewNode &node = arena->emplace_back(builder.block(n, 0, 0));
                blocks.append({PreviewView(arena, &node), node.firstLine, node.lastLine});
            }
        }
    };
    const auto parseAlone = [&](int chunk) {
        const Batch batch = makeBatch(chunks, {chunk}, references);
        const Document doc = parseBytes(m_parser, batch.bytes, m_documents);
        if (const std::optional<QList<QList<cmark_node *>>> nodes = splitBatch(doc.get(), batch))
            build(batch, *nodes);
    };
    const auto parseTogether = [&](const QList<int> &indices) {
        if (indices.size() == 1) {
            parseAlone(indices.front());
            return;
        }
        const Batch batch = makeBatch(chunks, indices, references);
        const Document doc = parseBytes(m_parser, batch.bytes, m_documents);
        if (const std::optional<QList<QList<cmark_node *>>> nodes = splitBatch(doc.get(), batch)) {
            build(batch, *nodes);
            return;
        }
        for (int chunk : indices)
            parseAlone(chunk);
    };

    if (wholeNote) {
        // The chunks that may define references first, then the others, in one document: every
        // definition serves every chunk, the note's first definition of a label winning.
        QList<int> defining;
        QList<int> others;
        for (int i = 0; i < int(chunks.size()); ++i) {
            const QStringView text = chunks.at(i);
            if (exceedsParseWorkBound(text)) {
                const PreviewView view = plainTextView(text);
                out[i].append({view, view->firstLine, view->lastLine});
            } else {
                (hasDefinitionMark(text) ? defining : others).append(i);
            }
        }
        const Batch batch = makeBatch(chunks, defining + others, nullptr);
        const Document doc = parseBytes(m_parser, batch.bytes, m_documents);
        if (const std::optional<QList<QList<cmark_node *>>> nodes = splitBatch(doc.get(), batch)) {
            build(batch, *nodes);
            return out;
        }
        // Some block ran into the next chunk: each chunk is given the definitions it uses.
        const NoteReferences collected = collectReferences(chunks);
        return parseChunks(chunks, &collected, highlighter, onHits);
    }

    QList<int> pending;
    qsizetype pendingChars = 0;
    const auto flush = [&] {
        if (!pending.isEmpty())
            parseTogether(pending);
        pending.clear();
        pendingChars = 0;
    };
    for (int i = 0; i < int(chunks.size()); ++i) {
        const QStringView text = chunks.at(i);
        if (exceedsParseWorkBound(text)) {
            flush();
            const PreviewView view = plainTextView(text);
            out[i].append({view, view->firstLine, view->lastLine});
            continue;
        }
        // Without the note's definitions, a definition the line scan misses must not reach
        // another chunk: such a chunk is parsed alone.
        if (!references && hasDefinitionMark(text)) {
            flush();
            parseAlone(i);
            continue;
        }
        if (pendingChars + text.size() > kBatchChars)
            flush();
        pending.append(i);
        pendingChars += text.size();
    }
    flush();
    return out;
}

QList<MarkdownBlockParser::Block> MarkdownBlockParser::parseChunk(QStringView chunkText,
                                                                  const NoteReferences *references)
{
    return parseChunks({chunkText}, references).value(0);
}

NoteReferences MarkdownBlockParser::collectReferences(const QList<QStringView> &chunks)
{
    // One document: a shortcut link for each label, then every chunk that may define one. A
    // link resolves through the first definition of its label, as in the whole note.
    NoteReferences references;
    QStringList labels;
    QSet<QString> seen;
    QList<int> defining;
    for (int i = 0; i < int(chunks.size()); ++i) {
        const QStringList found = candidateDefinitionLabels(chunks.at(i));
        if (found.isEmpty())
            continue;
        defining.append(i);
        for (const QString &label : found) {
            const QString key = normalizedReferenceLabel(label);
            if (!key.isEmpty() && !seen.contains(key)) {
                seen.insert(key);
                labels.append(label);
            }
        }
    }
    if (labels.isEmpty())
        return references;
    QByteArray probe;
    for (const QString &label : labels) {
        probe += '[';
        probe += label.toUtf8();
        probe += "]\n\n";
    }
    const Batch batch = makeBatch(chunks, defining, nullptr);
    probe += batch.bytes;
    const Document doc = parseBytes(m_parser, probe, m_documents);
    const int probeLines = 2 * int(labels.size());
    cmark_node *n = cmark_node_first_child(doc.get());
    for (; n; n = cmark_node_next(n)) {
        // The probe of label k stands alone on line 2k + 1.
        const int line = cmark_node_get_start_line(n);
        if (line > probeLines)
            break;
        if (line % 2 == 0 || cmark_node_get_end_line(n) != line || cmark_node_get_type(n) != CMARK_NODE_PARAGRAPH)
            continue;
        cmark_node *link = cmark_node_first_child(n);
        if (!link || cmark_node_get_type(link) != CMARK_NODE_LINK || cmark_node_next(link))
            continue;
        references.add(labels.at((line - 1) / 2), QString::fromUtf8(cmark_node_get_url(link)),
                       QString::fromUtf8(cmark_node_get_title(link)));
    }
    return references;
}
