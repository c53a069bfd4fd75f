#pragma once

#include <QCache>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>

// Text laid out for the preview, kept by what it was made from (text, formats, font, width, line
// box, alignment), so that a block made again after an edit reuses the pieces of its text that did
// not change. Only the most recently used pieces are kept, up to a total number of characters.
class PreviewTextLayoutCache
{
public:
    struct Key
    {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        QFont font;
        double width = 0;
        double lineBox = 0;
        int alignment = 0;

        bool operator==(const Key &o) const
        {
            return width == o.width && lineBox == o.lineBox && alignment == o.alignment && text == o.text
                && formats == o.formats && font == o.font;
        }
    };
    struct Entry
    {
        std::shared_ptr<QTextLayout> layout;
        double height = 0;
        double naturalWidth = 0;
    };

    static constexpr qsizetype defaultMaxChars = 4 * 1024 * 1024;

    explicit PreviewTextLayoutCache(qsizetype maxChars = defaultMaxChars) : m_entries(maxChars) {}

    // The layout made from key, or none.
    const Entry *find(const Key &key);
    void insert(const Key &key, Entry entry);
    void clear() { m_entries.clear(); }

    int hits() const { return m_hits; }
    int misses() const { return m_misses; }

private:
    struct Stored
    {
        Key key;
        Entry entry;
    };
    // By text; pieces of the same text made with other formats or widths share a slot.
    QCache<QString, QList<Stored>> m_entries;
    int m_hits = 0;
    int m_misses = 0;
};
