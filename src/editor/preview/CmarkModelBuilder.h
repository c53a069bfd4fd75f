/*
 * Copies a cmark-gfm tree into PreviewNode values, one block at a time. block() chooses the kind
 * by node type and recurses through children(), list() and table(), while inlines() flattens the
 * nested inline nodes into a list of runs that each carry their full style and link. RunTexts
 * gathers the literal bytes during that pass and gives the runs their texts at its end. The caller
 * sets the chunk and the block index before calling block(), since line numbers and hit reports
 * are computed from them.
 */
#pragma once

// Turns the parsed tree of one chunk into the preview's block models (on the parse's thread,
// under the parser's lock; the tree must outlive the builder's calls).

#include "editor/preview/CmarkNodes.h"
#include "editor/preview/MarkdownBlockParser.h"
#include "editor/preview/NumberedListNode.h"
#include "editor/preview/SearchHighlighter.h"

#include <cmark-gfm-core-extensions.h>

#include <QList>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace previewcmark {

// Texts of runs converted together: the ASCII ones into one string that each shares, a part of
// it per run, instead of a string of their own.
class RunTexts
{
public:
    // Keeps only a view of the bytes, so the node they come from must stay unchanged until fill().
    // Empty bytes are not counted as ASCII, so they never take a part of the shared string.
    void add(qsizetype run, QByteArrayView bytes)
    {
        const bool ascii = !bytes.isEmpty() && isAscii(bytes);
        if (ascii)
            m_asciiSize += bytes.size();
        m_pending.append({run, bytes, ascii});
    }

    // Expects the list whose indices were given to add(). Runs that were not added keep the text
    // they have.
    void fill(QList<PreviewInline> &runs)
    {
        QString whole;
        char16_t *next = nullptr;
        if (m_asciiSize > 0) {
            // The memory can stay uninitialized because m_asciiSize is the sum of the ASCII runs,
            // and the loop below writes exactly that many units.
            whole = QString(m_asciiSize, Qt::Uninitialized);
            // The pointer is taken while the string has a single owner. Calling data() once parts
            // share the buffer would detach a copy, and the units written there would not reach
            // the runs.
            next = reinterpret_cast<char16_t *>(whole.data());
        }
        for (const Pending &p : m_pending) {
            PreviewInline &run = runs[p.run];
            if (!p.ascii) {
                run.text = textOf(p.bytes);
                continue;
            }
            // Copying the data pointer adds a reference to the buffer; moving ptr and size then
            // narrows it to one run. For "ab" and "cde" the buffer holds 5 units, with parts at 0
            // of size 2 and at 2 of size 3. The buffer lives until the last of its runs is gone,
            // and a part is followed by the next run's text rather than by a null.
            QString::DataPointer part = whole.data_ptr();
            part.ptr = next;
            part.size = p.bytes.size();
            // Each ASCII byte is exactly one UTF-16 unit, so widening it is the whole conversion.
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
        // An index rather than a pointer, because the list of runs may move its elements as it
        // grows.
        qsizetype run;
        QByteArrayView bytes;
        bool ascii;
    };
    QVarLengthArray<Pending, 16> m_pending;
    qsizetype m_asciiSize = 0;
};

// Converts the parsed tree of one chunk into block models.
class CmarkModelBuilder
{
public:
    CmarkModelBuilder(SearchHighlighter *highlighter, const MarkdownBlockParser::HitSink &onHits)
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
            // The list makes a node of its own and takes only the line range from this one.
            return list(n, node, listDepth, nesting);
        case CMARK_NODE_ITEM:
            node.kind = PreviewNodeKind::ListItem;
            node.depth = listDepth;
            // A task item has the same node type as a plain item, so it is told apart by its type
            // name.
            if (typeIs(n, "tasklist"))
                node.task = cmark_gfm_extensions_get_tasklist_item_checked(n) ? TaskState::Done : TaskState::Open;
            // Items raise both counters and quotes raise only nesting, so a quote inside a list
            // does not change the depth of the items in it.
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
                // The language is the first word of the info string: "cpp numbered" gives "cpp".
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
            // The table's node type is registered by the extension at run time and is no constant,
            // so it cannot be a case label.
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
        // Past the limit the content becomes one flat paragraph, which bounds the recursion
        // between block() and children(). An empty container is left without children, because
        // flattened() reads the line of the first child.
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
        // The end is held at or after the first line, so the paragraph never has a negative
        // extent.
        node.lastLine = std::max(node.firstLine, line(cmark_node_get_end_line(container)));
        // Adds a line break only between pieces: paragraphs "a" and "b" give the runs "a", "\n"
        // and "b", with none in front.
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
                // An empty literal is dropped together with its separator, which avoids a stray
                // empty line.
                if (!run.text.isEmpty()) {
                    separate();
                    node.inlines.append(std::move(run));
                }
            } else if (isInline(c)) {
                // The first inline of a paragraph, heading or cell: take all of them at once.
                cmark_node *owner = cmark_node_parent(c);
                separate();
                inlines(owner, node.inlines);
                // inlines() has taken all of the owner's content, so the owner is handed back to
                // the walk as done; visiting its other inlines would add them a second time.
                return owner;
            }
            return nullptr;
        });
        return node;
    }

    PreviewNode list(cmark_node *n, const PreviewNode &shape, int listDepth, int nesting)
    {
        // The list itself adds neither depth nor nesting, as its items do that in block(). The
        // start number is passed on as text, and a bullet list has none.
        const bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
        NumberedListNode list(ordered, ordered ? std::optional<QString>(QString::number(cmark_node_get_list_start(n)))
                                               : std::nullopt);
        list.reserve(childCount(n));
        for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c))
            list.accept(block(c, listDepth, nesting));
        PreviewNode node = list.take();
        // Set after take(), since the finished node replaces whatever was there and the list
        // builder is not given these values.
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
        // One entry per column even when the parser gives no alignments, so cells can look theirs
        // up by index.
        for (int i = 0; i < columns; ++i)
            node.alignments.append(aligns ? alignFrom(aligns[i]) : TableAlign::None);
        node.children.reserve(childCount(n));
        for (cmark_node *r = cmark_node_first_child(n); r; r = cmark_node_next(r)) {
            PreviewNode row;
            row.kind = PreviewNodeKind::TableRow;
            row.header = typeIs(r, "table_header");
            // The header row is placed on the table's first line alone. Other rows use their own
            // lines, with the end held at or after the start.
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
                // A cell beyond the known columns falls back to no alignment instead of reading
                // past the list.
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
                // out.size() is the index the run gets when it is appended below, so add() has to
                // come before the append. Until fill() the run's text is empty.
                texts.add(out.size(), inlineLiteralBytes(c));
            } else {
                // The highlighter sees every text as it comes.
                run.text = textOf(inlineLiteralBytes(c));
                // The text is needed here and now, so this path cannot wait for the shared string.
                // Code and raw HTML do not pass through the highlighter and so carry no hits.
                HighlightedText h = m_highlighter->highlightTextNode(run.text);
                run.firstHitIndex = h.firstHitIndex;
                run.hits = std::move(h.matches);
                // Hits are reported once per text run, so a block with several runs can report
                // several times; the receiver has to add them up.
                if (!run.hits.isEmpty() && m_onHits)
                    m_onHits(m_chunk, m_blockIndex, int(run.hits.size()));
            }
            out.append(std::move(run));
            return true;
        }
        case CMARK_NODE_SOFTBREAK: {
            PreviewInline run = runIn(ctx);
            run.kind = PreviewInlineKind::SoftBreak;
            // A line end in the source that is not a hard break reads as a space between words.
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
            // Added to the surrounding styles, not set in their place, so code inside strong text
            // keeps both.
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
            // The caller then has to treat the node itself, as a container or as an unknown kind.
            return false;
        }
    }

    void inlines(cmark_node *parent, QList<PreviewInline> &out)
    {
        // Most blocks hold only plain runs: those are taken without a walk.
        int count = 0;
        // The loop stops at the first node of another kind, so count may be too small; it only
        // sizes the reservation.
        bool flat = true;
        for (cmark_node *c = cmark_node_first_child(parent); c && flat; c = cmark_node_next(c)) {
            ++count;
            const cmark_node_type type = cmark_node_get_type(c);
            flat = type == CMARK_NODE_TEXT || type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK
                || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE;
        }
        // out may already hold runs, as when flattened() collects several blocks into one list, so
        // the count is added to its size.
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
            // Kept to recognise the node's exit event, which ends the context.
            cmark_node *node;
            InlineContext ctx;
        };
        QVarLengthArray<Open, 8> open;
        // The parent stays at the bottom with an empty context, because its own events are skipped
        // below. open.back() is therefore valid throughout the walk.
        open.append({parent, {}});
        const Iter it(cmark_iter_new(parent));
        cmark_event_type event;
        while ((event = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
            cmark_node *c = cmark_iter_get_node(it.get());
            if (c == parent)
                continue;
            if (event == CMARK_EVENT_EXIT) {
                // Only a node that was pushed may be popped. A childless node from the default
                // branch was not, and its exit must leave the surrounding context in place.
                if (open.back().node == c)
                    open.removeLast();
                continue;
            }
            // A copy, because append() below may move the stack's storage and a reference into it
            // would then dangle.
            const InlineContext ctx = open.back().ctx;
            if (leaf(c, ctx, out, texts))
                continue;
            switch (cmark_node_get_type(c)) {
            case CMARK_NODE_EMPH:
                // Styles add up along the stack: in "**a *b* c**" the run "b" is strong and
                // emphasised, and "c" is only strong again once the inner entry is popped.
                open.append({c, withStyle(ctx, InlineStyle::Emphasis)});
                break;
            case CMARK_NODE_STRONG:
                open.append({c, withStyle(ctx, InlineStyle::Strong)});
                break;
            case CMARK_NODE_LINK: {
                InlineContext link = withStyle(ctx, InlineStyle::Link);
                // The address, title and target go into the context, so each run inside the link
                // carries them, however the link's text is styled.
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
                // An image inside a link starts with the link's title, which gives way only to a
                // title of its own. The link's address stays in url, apart from imageSource.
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
                    // An unknown container adds no style, but pushing it keeps its content in the
                    // preview.
                    open.append({c, ctx});
                } else {
                    PreviewInline run = runIn(ctx);
                    // Set directly and not through texts, so fill() leaves this run alone.
                    run.text = literalOf(c);
                    if (!run.text.isEmpty())
                        out.append(std::move(run));
                }
            }
        }
        // The batched runs have no text before this call, so it must come after the walk and
        // before out is used.
        texts.fill(out);
    }

    static InlineContext withStyle(InlineContext ctx, unsigned style)
    {
        // ctx is a copy, so the context on the stack keeps its styles for the siblings that
        // follow.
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
    // May be null; leaf() then batches the texts instead of searching them.
    SearchHighlighter *m_highlighter = nullptr;
    // A reference to the caller's sink, not a copy, so the sink has to outlive the builder. It may
    // be an empty function, which leaf() checks before calling.
    const MarkdownBlockParser::HitSink &m_onHits;
    int m_blockIndex = 0;
};

} // namespace previewcmark
