#pragma once

// Notes that nest quotes, list items and inline markup far past what a recursive walk survives,
// and helpers that read what a rendered note shows.

#include "editor/preview/MarkdownBlockParser.h"
#include "editor/preview/PreviewRenderer.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

namespace hostile {

// Every text the blocks show, in document order (runs, code and HTML), one piece a line.
inline QString shownText(const QList<PreviewBlock> &blocks)
{
    QString out;
    std::vector<const PreviewNode *> pending;
    for (qsizetype b = blocks.size() - 1; b >= 0; --b)
        pending.push_back(blocks[b].view.get());
    while (!pending.empty()) {
        const PreviewNode *node = pending.back();
        pending.pop_back();
        for (const PreviewInline &run : node->inlines)
            out += run.text + u'\n';
        if (!node->code.isEmpty())
            out += node->code + u'\n';
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(&*it);
    }
    return out;
}

// The deepest chain of nodes below a block.
inline int treeDepth(const PreviewNode &root)
{
    int deepest = 0;
    std::vector<std::pair<const PreviewNode *, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const PreviewNode &child : node->children)
            pending.push_back({&child, depth + 1});
    }
    return deepest;
}

// The word tokens ("w" and digits) of a text, in order.
inline QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("w\\d+"));
    QStringList words;
    for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();)
        words.append(it.next().captured());
    return words;
}

inline QString repeated(const QString &piece, int times)
{
    QString out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct HostileNote
{
    const char *name;
    std::function<QString()> body;  // the nested part, between a heading before and one after
    int words;                      // w0 .. w<words-1> appear once each, in order
    int searchHits = 1;             // hits of the keyword "w0" (image alt text is not searched)
    bool altText = false;           // the words are an image's alt text, not shown for a missing image
    bool longLine = false;          // one line of 100,000s of runs, slow for any text layout
};

inline void PrintTo(const HostileNote &note, std::ostream *out)
{
    *out << note.name;
}

// Shapes that nest far past the depth at which a recursive builder runs out of stack in a
// release build (quotes ~6,500, list items ~3,700, emphasis ~50,000).
inline const HostileNote hostileNotes[] = {
    {"Quotes", []() -> QString { return repeated(QStringLiteral(">"), 20000) + QStringLiteral(" w0"); }, 1},
    {"BulletItems", []() -> QString { return repeated(QStringLiteral("- "), 10000) + QStringLiteral("w0"); }, 1},
    {"NumberedItems", []() -> QString { return repeated(QStringLiteral("1. "), 10000) + QStringLiteral("w0"); }, 1},
    {"QuotedItems", []() -> QString { return repeated(QStringLiteral("> - "), 6000) + QStringLiteral("w0"); }, 1},
    {"Emphasis",
     []() -> QString { return repeated(QStringLiteral("*"), 120000) + QStringLiteral("w0") + repeated(QStringLiteral("*"), 120000); },
     1},
    {"EmphasisWithWords",
     []() -> QString {
         QString s;
         for (int i = 0; i < 60000; ++i)
             s += QStringLiteral("*w%1 ").arg(i);
         s += QStringLiteral("w60000");
         for (int i = 60001; i < 120001; ++i)
             s += QStringLiteral(" w%1*").arg(i);
         return s;
     },
     120001, 1, false, true},
    {"Strikethrough",
     []() -> QString { return repeated(QStringLiteral("~~x "), 60000) + QStringLiteral("w0") + repeated(QStringLiteral(" y~~"), 60000); },
     1, 1, false, true},
    {"LinksInEmphasis",
     []() -> QString { return repeated(QStringLiteral("*["), 40000) + QStringLiteral("w0") + repeated(QStringLiteral("](u)*"), 40000); },
     1, 1, false, true},
    {"ImageAltText",
     []() -> QString {
         return QStringLiteral("![") + repeated(QStringLiteral("_"), 100000) + QStringLiteral("w0")
                + repeated(QStringLiteral("_"), 100000) + QStringLiteral("](attachment/x.png)");
     },
     1, 0, true},
    {"EmphasisInTableCell",
     []() -> QString {
         return QStringLiteral("| ") + repeated(QStringLiteral("**"), 50000) + QStringLiteral("w0")
                + repeated(QStringLiteral("**"), 50000) + QStringLiteral(" |\n|---|");
     },
     1},
    {"EmphasisInDeepQuote",
     []() -> QString {
         return repeated(QStringLiteral("> "), 8000) + repeated(QStringLiteral("*"), 60000) + QStringLiteral("w0")
                + repeated(QStringLiteral("*"), 60000);
     },
     1},
    {"WordsAtEveryLevelPastTheCap",
     []() -> QString {
         // Each line opens one more quote and says its own word.
         QStringList lines;
         for (int i = 0; i < MarkdownBlockParser::maxBlockNesting + 40; ++i)
             lines.append(repeated(QStringLiteral("> "), i + 1) + QStringLiteral("w%1 *w%2* `code`").arg(2 * i).arg(2 * i + 1));
         return lines.join(u'\n');
     },
     2 * (MarkdownBlockParser::maxBlockNesting + 40)},
    {"ItemsAtEveryLevelPastTheCap",
     []() -> QString {
         QStringList lines;
         for (int i = 0; i < MarkdownBlockParser::maxBlockNesting + 40; ++i)
             lines.append(repeated(QStringLiteral("  "), i) + QStringLiteral("- w%1").arg(i));
         return lines.join(u'\n');
     },
     MarkdownBlockParser::maxBlockNesting + 40},
};


}  // namespace hostile
