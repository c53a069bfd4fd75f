#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// Where the parts of one notes-list row go: the title (at most two lines, cut with an ellipsis)
// followed on the same wrapping lines by one chip per tag. Rows have one height, so what does not
// fit in two lines is summed up in a "+n" chip.
struct NoteRowLayout
{
    static constexpr int maxLines = 2;
    static constexpr double itemGap = 6;
    static constexpr double lineGap = 4;
    static constexpr double chipPaddingX = 7;
    static constexpr double chipPaddingY = 2;

    struct Piece
    {
        enum class Kind { Title, Chip, More };
        Kind kind;
        QString text;
        QRectF rect;  // within the content box, top-left (0, 0)
    };

    QList<Piece> pieces;
    int lineCount = 1;
    int hiddenTags = 0;    // tags summed up in the "+n" chip
    bool titleCut = false; // the title did not fit and ends with an ellipsis
    double height = 0;     // of the used lines

    // The untitled text shown for an empty title.
    static QString untitledText();
    static double lineHeight(const QFont &titleFont, const QFont &chipFont);
    // The height of the content box: two lines and the gap between them.
    static double contentHeight(const QFont &titleFont, const QFont &chipFont);

    static NoteRowLayout compute(const QString &title, const QStringList &tags, double width, const QFont &titleFont,
                                 const QFont &chipFont);

    QStringList titleLines() const;
    QStringList chipTexts() const;
};
