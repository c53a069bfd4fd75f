#pragma once

#include "editor/preview/PreviewModel.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringView>

#include <functional>

struct cmark_parser;
class NoteReferences;
class SearchHighlighter;

// Parses chunks of one note with cmark-gfm (tables, strikethrough, autolinks, task lists, tag
// filter; source positions) into block models. One parser serves every parse. Chunks are parsed
// together, one document with a separator line between them, where that gives each the blocks it
// gets alone; a chunk gets the reference definitions of the note that it uses. Raw HTML is kept
// as text and nothing is loaded.
class MarkdownBlockParser
{
public:
    struct Block
    {
        PreviewView view;
        int firstLine = 0;  // source lines of the block, relative to the chunk
        int lastLine = 0;
    };
    // Called for each text node with search hits: the chunk, the index of its block within the
    // chunk and the number of hits.
    using HitSink = std::function<void(int chunk, int blockInChunk, int hits)>;
    // Quotes and list items nested deeper than this show their content as one paragraph, so
    // that whatever walks a block model meets a bounded depth.
    static constexpr int maxBlockNesting = 32;

    // cmark-gfm keeps the inline characters of its extensions in process-wide tables that every
    // parse changes, so no two parses may overlap: each holds this lock. It is recursive, so a
    // caller may take it first to learn whether a parse would have to wait (tryLock).
    static QRecursiveMutex &parseLock();

    MarkdownBlockParser();
    ~MarkdownBlockParser();
    MarkdownBlockParser(const MarkdownBlockParser &) = delete;
    MarkdownBlockParser &operator=(const MarkdownBlockParser &) = delete;

    // The blocks of each chunk, one per top-level block, in order. The highlighter, when given,
    // sees every plain text node in document order. Chunks the parser would need too long for
    // (exceedsParseWorkBound) show their text as it is.
    QList<QList<Block>> parseChunks(const QList<QStringView> &chunks, const NoteReferences *references = nullptr,
                                    SearchHighlighter *highlighter = nullptr, const HitSink &onHits = {});
    QList<Block> parseChunk(QStringView chunkText, const NoteReferences *references = nullptr);
    // The blocks of every chunk of a note that has reference definitions: the chunks are parsed
    // as one document, those that may define first, so that each definition serves every chunk.
    // When a block would run into the next chunk, each chunk is parsed with the definitions it
    // uses (collectReferences).
    QList<QList<Block>> parseNote(const QList<QStringView> &chunks, SearchHighlighter *highlighter = nullptr,
                                  const HitSink &onHits = {});

    // The definitions of the chunks, each parsed once; the first definition of a label in chunk
    // order is the one kept.
    NoteReferences collectReferences(const QList<QStringView> &chunks);

    // Documents parsed so far (chunks parsed together count once).
    int documentsParsed() const { return m_documents; }

private:
    QList<QList<Block>> parse(const QList<QStringView> &chunks, const NoteReferences *references, bool wholeNote,
                              SearchHighlighter *highlighter, const HitSink &onHits);

    cmark_parser *m_parser = nullptr;
    int m_documents = 0;
};

// The chunk's text as one paragraph, its line ends kept: how a chunk past the work bound is shown.
PreviewView plainTextView(QStringView chunkText);
