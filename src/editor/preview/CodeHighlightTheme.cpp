/*
 * Maps highlight class names to text styles through one table that is built on first use and then
 * only read. Both lookups strip the optional prefix before they search, so prefixed and bare names
 * find the same entry. The list overload folds several entries into one style, and the root style
 * is an ordinary entry fetched by name.
 */
#include "editor/preview/CodeHighlightTheme.h"

#include <QHash>

namespace {

const QHash<QString, CodeHighlightStyle> &theme()
{
    static const QHash<QString, CodeHighlightStyle> table = [] {
        QHash<QString, CodeHighlightStyle> t;
        const auto colour = [&t](std::initializer_list<const char *> names, QRgb rgb) {
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), CodeHighlightStyle{rgb, std::nullopt, false, 400});
        };
        colour({"comment", "quote"}, 0xFF696969);
        colour({"variable", "template-variable", "tag", "name", "selector-id", "selector-class", "regexp",
                "deletion"},
               0xFFD91E18);
        colour({"number", "built_in", "builtin-name", "literal", "type", "params", "meta", "link", "attribute"},
               0xFFAA5D00);
        colour({"string", "symbol", "bullet", "addition"}, 0xFF008000);
        colour({"title", "section"}, 0xFF007FAA);
        colour({"keyword", "selector-tag"}, 0xFF7928A1);
        t.insert(QStringLiteral("root"), CodeHighlightStyle{0xFF545454, 0xFFFEFEFE, false, 400});
        t.insert(QStringLiteral("emphasis"), CodeHighlightStyle{std::nullopt, std::nullopt, true, 400});
        t.insert(QStringLiteral("strong"), CodeHighlightStyle{std::nullopt, std::nullopt, false, 700});
        return t;
    }();
    return table;
}

QString bareName(const QString &className)
{
    static const QString prefix = QStringLiteral("hljs-");
    return className.startsWith(prefix) ? className.mid(prefix.size()) : className;
}

}  // namespace

CodeHighlightStyle codeHighlightStyle(const QString &className)
{
    return theme().value(bareName(className));
}

// Starts from the default style and lays each known class over it in list order; unknown names
// change nothing. For {"hljs-strong", "hljs-keyword"} the result has weight 700 from the first and
// the colour 0xFF7928A1 from the second.
CodeHighlightStyle codeHighlightStyle(const QStringList &classes)
{
    CodeHighlightStyle merged;
    for (const QString &c : classes) {
        const auto it = theme().constFind(bareName(c));
        if (it == theme().constEnd())
            continue;
        if (it->color)
            merged.color = it->color;
        if (it->background)
            merged.background = it->background;
        merged.italic = merged.italic || it->italic;
        // 400 counts as "not set", so an inner class of normal weight keeps the 700 of an outer
        // "strong"; italic likewise can only be switched on.
        if (it->weight != 400)
            merged.weight = it->weight;
    }
    return merged;
}

CodeHighlightStyle codeRootStyle()
{
    return codeHighlightStyle(QStringLiteral("root"));
}
