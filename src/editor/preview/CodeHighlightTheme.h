#pragma once

#include <QColor>
#include <QStringList>

#include <optional>

// Text style of a highlight class in code blocks.
struct CodeHighlightStyle
{
    std::optional<QRgb> color;
    std::optional<QRgb> background;
    bool italic = false;
    int weight = 400;

    bool operator==(const CodeHighlightStyle &) const = default;
};

// The style of one class, with or without the "hljs-" prefix ("keyword", "hljs-keyword"); an
// unknown class gives the default style.
CodeHighlightStyle codeHighlightStyle(const QString &className);
// The style of nested classes, outermost first: inner classes win where they set something.
CodeHighlightStyle codeHighlightStyle(const QStringList &classes);
// The style of the whole block ("root").
CodeHighlightStyle codeRootStyle();
