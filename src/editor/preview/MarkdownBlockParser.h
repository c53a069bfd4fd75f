#pragma once

#include "editor/preview/PreviewModel.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include <functional>

struct cmark_parser;
class SearchHighlighter;

// Parses chunks of one note with cmark-gfm (tables, strikethrough, autolinks, task lists, tag
// filter; source positions) into block models. One parser serves a whole render; with shared
// references on, the reference definitions of a chunk serve the chunks parsed after it.
// Raw HTML is kept as text and nothing is loaded.
class MarkdownBlockParser
{
public:
    struct Block
    {
        PreviewView view;
        int firstLine = 0;  // source lines of the block, relative to the chunk
        int lastLine = 0;
    };
    // Called for each text node with search hits: the index of its block within the chunk and
    // the number of hits.
    using HitSink = std::function<void(int blockInChunk, int hits)>;
    // Quotes and list items nested deeper than this show their content as one paragraph, so
    // that whatever walks a block model meets a bounded depth.
    static constexpr int maxBlockNesting = 32;

    // cmark-gfm keeps the inline characters of its extensions in process-wide tables that every
    // parse changes, so no two parses may overlap: each holds this lock. It is recursive, so a
    // caller may take it first to learn whether a parse would have to wait (tryLock).
    static QRecursiveMutex &parseLock();

    explicit MarkdownBlockParser(bool shareReferences = false);
    ~MarkdownBlockParser();
    MarkdownBlockParser(const MarkdownBlockParser &) = delete;
    MarkdownBlockParser &operator=(const MarkdownBlockParser &) = delete;

    // One block per top-level block of the chunk, in order. The highlighter, when given, sees
    // every plain text node in document order.
    QList<Block> parseChunk(const QString &chunkText, SearchHighlighter *highlighter = nullptr,
                            const HitSink &onHits = {});

private:
    void collectReferences(const QString &chunkText);

    cmark_parser *m_parser = nullptr;
    bool m_shareReferences = false;
    QByteArray m_referencePrefix;  // definitions of earlier chunks, one a line, then a blank line
    int m_prefixLines = 0;
    QSet<QString> m_knownLabels;
};

// Whether some line is a reference definition ("[label]:" after at most three blanks).
bool hasReferenceDefinition(const QString &text);
