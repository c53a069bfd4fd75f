#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

// The caret paragraph's band behind the editor field's text, as last painted: a caret move
// repaints only the band's old and new place. Belongs to the field and paints into its viewport,
// which outlives it; UI thread only.
class EditorCaretBand
{
public:
    explicit EditorCaretBand(QWidget &viewport) : m_viewport(viewport) {}

    // Paints band (nothing for none) in colour and remembers where.
    void paint(QPainter &painter, const std::optional<QRectF> &band, const QColor &colour);
    // The band is now at band: its old and new place are repainted when they differ.
    void moveTo(const std::optional<QRectF> &band);

private:
    QWidget &m_viewport;
    QRectF m_last;
};
