#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// A line "indent number. content": blanks and tabs, decimal digits, ".", one blank, the rest.
struct OrderedListLine
{
    QString indent;
    qint64 number = 0;
    QString content;
};

// The same fields as views into the parsed line.
struct OrderedListItemView
{
    QStringView indent;
    qint64 number = 0;
    QStringView content;
};

// The ordered item on line, none for any other line and for a number beyond 64 bits.
std::optional<OrderedListLine> parseOrderedListLine(QStringView line);
std::optional<OrderedListItemView> parseOrderedListItem(QStringView line);

// indent + number + ". "
QString orderedItemPrefix(const OrderedListLine &item);
QString orderedItemPrefix(QStringView indent, qint64 number);

// Width of leading white space: a tab counts 3, every other character 1.
int indentWidth(QStringView indent);

// The white space at the start of line.
QStringView leadingWhiteSpace(QStringView line);
