/*
 * Builds a list node whose items are numbered in the order they are accepted.
 */
#include "editor/preview/NumberedListNode.h"

NumberedListNode::NumberedListNode(bool ordered, const std::optional<QString> &startAttribute)
{
    int start = 1;
    if (startAttribute) {
        bool ok = false;
        const int parsed = startAttribute->trimmed().toInt(&ok);
        if (ok)
            start = parsed;
    }
    m_node.kind = PreviewNodeKind::List;
    m_node.ordered = ordered;
    m_node.start = start;
    // Indices count from 0 but start counts from 1: a start of 5 gives the first item index 4.
    m_nextIndex = start - 1;
}

void NumberedListNode::accept(PreviewNode child)
{
    if (child.kind == PreviewNodeKind::ListItem) {
        child.index = m_nextIndex;
        child.ordered = m_node.ordered;
        ++m_nextIndex;
    }
    m_node.children.push_back(std::move(child));
}
