#pragma once

// One painted piece of a laid-out preview block: a text layout, a shape, a marker, an image or a
// copy button, with what a tap on it means. Shared by the layout's builder and its painting.

#include "editor/ui/PreviewBlockLayout.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>

struct PreviewBlockLayout::Piece
{
    struct Link
    {
        int start = 0;
        int length = 0;
        QString url;
        PreviewLinkTarget target = PreviewLinkTarget::Inert;
    };
    struct Hit
    {
        int start = 0;
        int length = 0;
        int index = 0;
    };
    enum class Shape { Rect, Ellipse, Line };

    PreviewBoxKind kind = PreviewBoxKind::Text;
    QRectF rect;

    // Text pieces.
    std::shared_ptr<QTextLayout> layout;
    QPointF origin;
    double opacity = 1;
    QList<Link> links;
    QList<Hit> hits;

    // Shapes, markers, check boxes.
    Shape shape = Shape::Rect;
    QColor fill;
    QColor stroke;
    double radius = 0;
    bool on = false;

    // Images and copy buttons.
    QImage image;
    QString file;
    QString code;
};
