#pragma once

#include "editor/preview/PreviewModel.h"

#include <QString>

#include <optional>

// Builds a list node and numbers its items as they are added.
class NumberedListNode
{
public:
    // The start attribute is read as an integer; absent or not a number gives 1.
    NumberedListNode(bool ordered, const std::optional<QString> &startAttribute);

    // Adds a child; a list item gets the next number and the list's ordered flag.
    void accept(PreviewNode child);
    void reserve(size_t children) { m_node.children.reserve(children); }

    int nextIndex() const { return m_nextIndex; }
    const PreviewNode &node() const { return m_node; }
    PreviewNode take() { return std::move(m_node); }

private:
    PreviewNode m_node;
    int m_nextIndex = 0;
};
