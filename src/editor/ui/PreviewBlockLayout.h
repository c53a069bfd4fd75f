#pragma once

#include "editor/preview/CodeHighlighter.h"
#include "editor/preview/PreviewConfig.h"
#include "editor/preview/PreviewModel.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PreviewTextLayoutCache;
class QPainter;
class QTextLayout;

// What a block layout needs from its pane.
struct PreviewLayoutContext
{
    PreviewRenderConfig config;
    QColor linkColor{0xFF, 0x15, 0x65, 0xC0};
    double devicePixelRatio = 1;
    // The file an image target shows; none shows nothing.
    std::function<std::optional<QString>(const QString &target)> resolveImage;
    // The image decoded at no more than decodeWidth physical pixels; null when unreadable.
    std::function<QImage(const QString &file, int decodeWidth)> loadImage;
    // The highlight of a code block once it is ready; none while it is being made.
    std::function<std::optional<CodeHighlight>(const QString &language, const QString &code)> highlight;
    // Long texts laid out before; none lays every text out afresh.
    std::shared_ptr<PreviewTextLayoutCache> textLayouts;
};

// What lies under a point of a block.
struct PreviewHit
{
    enum class Kind { None, Link, CopyButton, Image };
    Kind kind = Kind::None;
    QString url;
    PreviewLinkTarget linkTarget = PreviewLinkTarget::Inert;
    QString code;
    QString file;
    QRectF rect;

    bool sameTarget(const PreviewHit &o) const
    {
        return kind == o.kind && url == o.url && code == o.code && file == o.file;
    }
};

// The laid-out pieces of a block, for inspection.
enum class PreviewBoxKind { Text, CodeLine, LineNumber, Marker, Checkbox, Image, CopyButton, Shape };

struct PreviewBoxInfo
{
    PreviewBoxKind kind = PreviewBoxKind::Text;
    QRectF rect;
    QString text;  // text pieces: their text; image: its file; copy button: the code
    bool filled = false;  // markers: filled circle; checkbox: checked
};

// One block model laid out at a width: text through QTextLayout with formats built from the
// model's runs (never parsed as markup), list markers, quotes, tables, code blocks with line
// numbers and a copy button, and attachment images. Coordinates are the block's own, from 0.
// A long flow of text is laid out in pieces of about pieceChars, each ending at a line break of
// the source, and pieces of the context's cache are reused: after an edit in a long paragraph
// only the piece holding the edit is laid out again.
class PreviewBlockLayout
{
public:
    static constexpr qsizetype pieceChars = 2048;
    // Texts from this length on go through the context's cache.
    static constexpr qsizetype cachedChars = 512;

    PreviewBlockLayout(const PreviewNode &node, const PreviewLayoutContext &context, double width);
    ~PreviewBlockLayout();
    PreviewBlockLayout(const PreviewBlockLayout &) = delete;
    PreviewBlockLayout &operator=(const PreviewBlockLayout &) = delete;

    double width() const { return m_width; }
    double height() const { return m_height; }

    // Search hits are drawn on translucent yellow, the current one on amber.
    void paint(QPainter &painter, const QRectF &clip, int currentHitIndex) const;
    PreviewHit hitAt(const QPointF &point) const;
    // Where a search hit of this block is drawn.
    std::optional<QRectF> hitRect(int hitIndex) const;
    QList<PreviewBoxInfo> boxes() const;

    // Some code block is drawn plain while its highlight is being made.
    bool waitsForHighlight() const { return m_waitsForHighlight; }

    struct Piece;

private:
    class Builder;

    double m_width = 0;
    double m_height = 0;
    bool m_waitsForHighlight = false;
    std::vector<Piece> m_pieces;  // in paint order
};
