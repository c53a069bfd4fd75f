#pragma once

#include <QString>
#include <QtGlobal>

// A selection as base (where it began) and extent (where it ends), in UTF-16 offsets.
// A negative offset means there is no selection.
struct TextSelection
{
    int base = -1;
    int extent = -1;

    static TextSelection collapsed(int offset) { return {offset, offset}; }
    static TextSelection none() { return {}; }

    bool isValid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }
    int start() const { return qMin(base, extent); }
    int end() const { return qMax(base, extent); }

    // Both offsets held within 0..length; an invalid selection becomes a caret at the end.
    TextSelection clampedTo(qsizetype length) const
    {
        const int len = int(length);
        if (!isValid())
            return collapsed(len);
        return {qBound(0, base, len), qBound(0, extent, len)};
    }

    friend bool operator==(const TextSelection &, const TextSelection &) = default;
};

// A range of offsets, [start, end); negative offsets mean there is none (no composing text).
struct TextRange
{
    int start = -1;
    int end = -1;

    static TextRange empty() { return {}; }
    bool isValid() const { return start >= 0 && end >= 0; }

    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The editable value of the editor field: text, selection and the range an input method composes.
struct EditorValue
{
    QString text;
    TextSelection selection;
    TextRange composing;

    friend bool operator==(const EditorValue &, const EditorValue &) = default;
};
