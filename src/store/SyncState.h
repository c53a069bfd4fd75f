#pragma once

#include <array>
#include <cstddef>

// The sync_state of a row as stored in diary.db.
//
// Notebooks, notes, tags and note-tag links:
//   neverPushed (1)  written here and not yet on the server: every insert, a link moved by a tag
//                    merge, and every row after the reset of a full sync.
//   changed (2)      on the server and changed here since: an edit of a synced or conflicted row
//                    (an edit of a neverPushed row keeps neverPushed), and a row whose push the
//                    server rejected with an older copy of its own.
//   synced (0)       in step with the server: a push result "ok" (unless the row was edited
//                    after it was collected) and every server copy applied here.
//   conflict (3)     notes only: the merged text of a conflict; neither pushed nor overwritten by
//                    fetched rows until it is saved again (changed).
//   resend (4)       synced before the reset of a full sync: a server copy overwrites it as it
//                    would a synced row (then synced), else it is pushed again as it stands.
// Attachments (resources):
//   metadataToPush (10)  the row is to be pushed: stored or stored again, full sync reset.
//   fileToUpload (11)    the server accepted the row; the file goes up next -> synced.
//   fileToDownload (12)  the server's file is to be fetched: a rejected push, or a new or
//                        changed server row (unless the row's own push is pending) -> synced.
enum class SyncState : int {
    synced = 0,
    neverPushed = 1,
    changed = 2,
    conflict = 3,
    resend = 4,
    metadataToPush = 10,
    fileToUpload = 11,
    fileToDownload = 12,
};

constexpr int toInt(SyncState state)
{
    return static_cast<int>(state);
}

// No local change the server lacks: a server copy may replace the row.
constexpr bool isSettled(SyncState state)
{
    return state == SyncState::synced || state == SyncState::resend;
}

namespace SyncStateSqlDetail {

struct Name
{
    const char *name;
    const char *digits;
    SyncState state;
};

inline constexpr Name kNames[] = {
    {"synced", "0", SyncState::synced},
    {"neverPushed", "1", SyncState::neverPushed},
    {"changed", "2", SyncState::changed},
    {"conflict", "3", SyncState::conflict},
    {"resend", "4", SyncState::resend},
    {"metadataToPush", "10", SyncState::metadataToPush},
    {"fileToUpload", "11", SyncState::fileToUpload},
    {"fileToDownload", "12", SyncState::fileToDownload},
};

template <std::size_t N>
struct Text
{
    char chars[N]{};
    constexpr Text(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
};

// Whether text[from, to) spells the name.
constexpr bool spells(const char *text, std::size_t from, std::size_t to, const char *name)
{
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (from + i >= to || text[from + i] != name[i])
            return false;
    }
    return from + i == to;
}

// The decimal digits of the state named by text[from, to); an unknown name does not compile.
constexpr const char *digitsOf(const char *text, std::size_t from, std::size_t to)
{
    for (const Name &n : kNames) {
        if (spells(text, from, to, n.name))
            return n.digits;
    }
    throw "unknown sync state name";
}

// Walks the text of length size, replacing every "{name}" by its digits; writes to out when
// given; returns the length of the result.
constexpr std::size_t expand(const char *text, std::size_t size, char *out)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != '{') {
            if (out)
                out[n] = text[i];
            ++n;
            continue;
        }
        std::size_t close = i + 1;
        while (close < size && text[close] != '}')
            ++close;
        if (close == size)
            throw "unclosed sync state name";
        for (const char *d = digitsOf(text, i + 1, close); *d != '\0'; ++d) {
            if (out)
                out[n] = *d;
            ++n;
        }
        i = close;
    }
    return n;
}

template <Text T>
struct Expanded
{
    static constexpr std::size_t size = sizeof(T.chars) - 1;
    static constexpr auto value = [] {
        std::array<char, expand(T.chars, size, nullptr) + 1> out{};
        expand(T.chars, size, out.data());
        return out;
    }();
};

} // namespace SyncStateSqlDetail

// SQL text with the sync states written by name, expanded when compiled:
// stateSql<"UPDATE notes SET sync_state = {synced} WHERE id = ?">() is
// "UPDATE notes SET sync_state = 0 WHERE id = ?". The text lives for the whole run, so statement
// caches may key on its address.
template <SyncStateSqlDetail::Text T>
constexpr const char *stateSql()
{
    return SyncStateSqlDetail::Expanded<T>::value.data();
}
