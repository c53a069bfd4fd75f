#include "editor/preview/MarkdownBlockParser.h"

#include "editor/preview/CmarkModelBuilder.h"

#include <QMutexLocker>

#include "editor/preview/PreviewReferences.h"
#include "editor/preview/PreviewWorkBound.h"
#include "editor/preview/SearchHighlighter.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QSet>

#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <vector>

namespace {

using previewcmark::CmarkModelBuilder;
using previewcmark::sourceLines;

constexpr const char *kExtensions[] = {"table", "strikethrough", "autolink", "tasklist", "tagfilter"};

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
    CmarkModelBuilder builder(highlighter, onHits);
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
