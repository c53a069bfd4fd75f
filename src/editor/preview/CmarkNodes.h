#pragma once

// Small readers over the Markdown library's parsed tree, shared by the block parser and its
// model builder. Valid only while the tree's document lives.

#include "editor/preview/PreviewModel.h"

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

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace previewcmark {

inline QString literalOf(cmark_node *node)
{
    const char *s = cmark_node_get_literal(node);
    return s ? QString::fromUtf8(s) : QString();
}

// The UTF-8 literal of a text, code span or inline HTML node, valid while its document lives.
// Read in place when the library is the one whose node layout was compiled in:
// cmark_node_get_literal copies each literal first to end it with a NUL.
inline QByteArrayView inlineLiteralBytes(cmark_node *node)
{
    static const bool sameLayout = cmark_version() == CMARK_GFM_VERSION;
    if (!sameLayout)
        return QByteArrayView(cmark_node_get_literal(node));
    const cmark_chunk &literal = node->as.literal;
    return QByteArrayView(reinterpret_cast<const char *>(literal.data), literal.len);
}

inline QString textOf(QByteArrayView utf8)
{
    return utf8.isEmpty() ? QString::fromUtf8("") : QString::fromUtf8(utf8);
}

inline bool isAscii(QByteArrayView bytes)
{
    for (const char b : bytes) {
        if (static_cast<unsigned char>(b) >= 0x80)
            return false;
    }
    return true;
}


inline bool typeIs(cmark_node *node, const char *name)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

inline QString withoutFinalLineEnd(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

inline TableAlign alignFrom(uint8_t a)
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

inline bool isInline(cmark_node *node)
{
    return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
}

// Calls enter for every node below root as the walk comes to it, in document order and without
// recursion. enter returns a node (the one entered or one of its ancestors below root) whose rest
// the walk then passes over, or nullptr to go on into the node.
template <typename Enter>
inline void walkBelow(cmark_node *root, Enter enter)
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
inline void appendPlainText(cmark_node *node, QString &out)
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
inline int tableHeaderLine(cmark_node *table)
{
    cmark_node *header = cmark_node_first_child(table);
    cmark_node *body = header ? cmark_node_next(header) : nullptr;
    return body ? cmark_node_get_start_line(body) - 2 : cmark_node_get_end_line(table) - 1;
}

// The first and last source line of a block (the parser's numbers, from 1).
inline std::pair<int, int> sourceLines(cmark_node *n)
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

} // namespace previewcmark
