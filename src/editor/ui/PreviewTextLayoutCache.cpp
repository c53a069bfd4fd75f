/*
 * Finds laid-out text in two steps: the cache gives the slot for the text, and a scan of that slot
 * compares the full key.
 */
#include "editor/ui/PreviewTextLayoutCache.h"

#include <algorithm>

// The pointer reaches into the cache, so use it before the next insert or clear.
const PreviewTextLayoutCache::Entry *PreviewTextLayoutCache::find(const Key &key)
{
    if (QList<Stored> *slot = m_entries.object(key.text)) {
        for (const Stored &s : std::as_const(*slot)) {
            if (s.key == key) {
                ++m_hits;
                return &s.entry;
            }
        }
    }
    ++m_misses;
    return nullptr;
}

void PreviewTextLayoutCache::insert(const Key &key, Entry entry)
{
    QList<Stored> slot;
    if (QList<Stored> *old = m_entries.take(key.text)) {
        slot = std::move(*old);
        delete old;
    }
    // A few variants per text at most (an old width, another style).
    if (slot.size() >= 4)
        slot.removeFirst();
    slot.append({key, std::move(entry)});
    // Three variants of a 100-character text cost 300; empty text counts as one character.
    const qsizetype cost = std::max<qsizetype>(1, key.text.size()) * slot.size();
    m_entries.insert(key.text, new QList<Stored>(std::move(slot)), cost);
}
