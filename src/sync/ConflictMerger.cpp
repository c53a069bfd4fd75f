/*
 * Combines the server's and this device's copy of a note and writes the outcome to the notes
 * table. The texts are cut into lines, each distinct line becomes an integer, and a diff over the
 * integers gives a list of Ops that is written out with the markers. mergeNoteConflict drives this
 * for differing contents and hands equal ones to settleEqualContent. Neither opens a transaction,
 * so the caller must hold one. A separate check compares a row's content with the hash it carries.
 */
#include "sync/ConflictMerger.h"

#include "store/Clock.h"
#include "store/Pinyin.h"
#include "store/Records.h"
#include "store/Schema.h"
#include "store/SqlSupport.h"
#include "store/SyncState.h"
#include "sync/SyncException.h"
#include "sync/SyncRowValues.h"

#include <SQLiteCpp/Statement.h>

#include <dtl/dtl.hpp>

#include <algorithm>
#include <optional>
#include <utility>

namespace {


enum class Run { Common, Server, Local };

// One line of the merged text: id is an index into ConflictLineTable::pieces, and run decides
// which marker is put before it.
struct Op
{
    Run run;
    int id;
};

// Equality of line ids that counts its calls. Once the budget is spent it answers "equal": every
// diagonal then runs to the end at once, so the search stops within one more round, and its
// result is thrown away.
class BudgetCompare : public dtl::Compare<int>
{
public:
    BudgetCompare() = default;
    BudgetCompare(qint64 *count, qint64 budget) : m_count(count), m_budget(budget) {}
    bool impl(const int &a, const int &b) const override
    {
        // The counter sits behind a pointer because impl is const and commonPairs reads the total
        // after the diff has run. A default-made comparator has no counter and answers "equal" to
        // everything.
        if (!m_count || ++*m_count > m_budget)
            return true;
        return a == b;
    }

private:
    qint64 *m_count = nullptr;
    qint64 m_budget = 0;
};

// Positions of the lines both stretches share in a longest common subsequence, as pairs
// (server index, local index); none when the diff was not tried or gave up.
std::optional<std::vector<std::pair<size_t, size_t>>> commonPairs(const std::vector<int> &server,
                                                                  const std::vector<int> &local, qint64 budget)
{
    // Lines only one side has can never be common; leaving them out keeps the diff small
    // when the texts differ a lot.
    const QSet<int> serverIds(server.begin(), server.end());
    const QSet<int> localIds(local.begin(), local.end());
    // a and b are the filtered sequences; aPos and bPos map their elements back to the full
    // stretches. Server [0,1,2] and local [3,1,2,4] give a = b = [1,2] with both position lists
    // [1,2], so the pairs are (1,1) and (2,2).
    std::vector<int> a;
    std::vector<int> b;
    std::vector<size_t> aPos;
    std::vector<size_t> bPos;
    for (size_t i = 0; i < server.size(); ++i) {
        if (localIds.contains(server[i])) {
            a.push_back(server[i]);
            aPos.push_back(i);
        }
    }
    for (size_t i = 0; i < local.size(); ++i) {
        if (serverIds.contains(local[i])) {
            b.push_back(local[i]);
            bPos.push_back(i);
        }
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    if (a.empty() || b.empty())
        return pairs;
    qint64 comparisons = 0;
    dtl::Diff<int, std::vector<int>, BudgetCompare> diff(a, b, BudgetCompare(&comparisons, budget));
    diff.compose();
    // The edit script is meaningless once the comparator has answered "equal" without looking, so
    // it is dropped. The limit must be tested as in BudgetCompare::impl: exactly budget
    // comparisons still count as a full diff.
    if (comparisons > budget)
        return std::nullopt;
    size_t i = 0;
    size_t j = 0;
    // i and j walk a and b, not the stretches: a common entry advances both, a deletion only the
    // server side, an addition only the local side.
    for (const auto &entry : diff.getSes().getSequence()) {
        const auto type = entry.second.type;
        if (type == dtl::SES_COMMON)
            pairs.emplace_back(aPos.at(i++), bPos.at(j++));
        else if (type == dtl::SES_DELETE)
            ++i;
        else
            ++j;
    }
    return pairs;
}

// The edit script of one stretch; between two common lines the server's lines come first.
void diffStretch(const std::vector<int> &server, const std::vector<int> &local, qint64 budget, std::vector<Op> &out)
{
    // No value and an empty list end the same way: without common pairs the last changed() call
    // writes all the server's lines, then all the local ones.
    const auto pairs = commonPairs(server, local, budget).value_or(std::vector<std::pair<size_t, size_t>>{});
    size_t i = 0;
    size_t j = 0;
    // Continues from the shared i and j up to the given ends, so each line is written once and in
    // its own text's order.
    auto changed = [&](size_t serverEnd, size_t localEnd) {
        for (; i < serverEnd; ++i)
            out.push_back({Run::Server, server[i]});
        for (; j < localEnd; ++j)
            out.push_back({Run::Local, local[j]});
    };
    for (const auto &[s, l] : pairs) {
        changed(s, l);
        out.push_back({Run::Common, server[s]});
        ++i;
        ++j;
    }
    changed(server.size(), local.size());
}

} // namespace

std::vector<int> encodeLinesAsChars(const QString &text, ConflictLineTable &table)
{
    std::vector<int> ids;
    qsizetype start = 0;
    while (true) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        // "a\nb" gives the pieces "a\n" and "b". As the newline belongs to the piece, "b" and
        // "b\n" get different ids, so a last line without a newline does not match the same line
        // followed by more text.
        const QString piece = nl < 0 ? text.mid(start) : text.mid(start, nl - start + 1);
        auto it = table.index.constFind(piece);
        int id;
        if (it == table.index.constEnd()) {
            id = int(table.pieces.size());
            table.index.insert(piece, id);
            table.pieces.append(piece);
        } else {
            id = *it;
        }
        ids.push_back(id);
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return ids;
}

QString mergedConflictText(const QString &serverText, const QString &localText)
{
    return mergedConflictText(serverText, localText, kConflictDiffBudget);
}

QString mergedConflictText(const QString &serverText, const QString &localText, qint64 compareBudget)
{
    // Both texts must be numbered through the same table; only then do equal ids mean equal lines.
    ConflictLineTable table;
    const std::vector<int> server = encodeLinesAsChars(serverText, table);
    const std::vector<int> local = encodeLinesAsChars(localText, table);

    size_t prefix = 0;
    // Equal lines at both ends need no diff, so the comparison budget is spent only on the stretch
    // between them.
    while (prefix < server.size() && prefix < local.size() && server[prefix] == local[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < server.size() - prefix && suffix < local.size() - prefix
           && server[server.size() - 1 - suffix] == local[local.size() - 1 - suffix])
        ++suffix;

    std::vector<Op> ops;
    ops.reserve(server.size() + local.size());
    for (size_t i = 0; i < prefix; ++i)
        ops.push_back({Run::Common, server[i]});
    diffStretch(std::vector<int>(server.begin() + prefix, server.end() - suffix),
                std::vector<int>(local.begin() + prefix, local.end() - suffix), compareBudget, ops);
    for (size_t i = server.size() - suffix; i < server.size(); ++i)
        ops.push_back({Run::Common, server[i]});

    QString out;
    for (const Op &op : ops) {
        if (op.id < 0 || op.id >= table.pieces.size())
            continue;
        QString piece = table.pieces.at(op.id);
        // A piece may or may not carry its newline, so it is cut off here and exactly one is added
        // below. "a\n" against "b\n" gives "#--a\n#++b\n\n", the last newline coming from the
        // shared empty piece.
        if (piece.endsWith(QLatin1Char('\n')))
            piece.chop(1);
        if (op.run == Run::Server)
            out += kServerLineMarker;
        else if (op.run == Run::Local)
            out += kLocalLineMarker;
        out += piece;
        out += QLatin1Char('\n');
    }
    return out;
}

void verifyContentHash(const SyncJson &row, const QString &phase)
{
    const std::optional<QString> hash = SyncRowValues::text(row, "content_hash");
    // A row without a hash passes unchecked. Where there is one, a missing or non-string content
    // is hashed as empty text.
    if (!hash || hash->isEmpty())
        return;
    // The JSON text is UTF-8 already: its bytes are what the digest covers.
    const auto content = row.find("content");
    const std::string empty;
    const std::string &utf8 = content != row.end() && content->is_string() ? content->get_ref<const std::string &>() : empty;
    if (SyncRowValues::sha256HexOfUtf8(utf8) == *hash)
        return;
    throw SyncIntegrityException(QStringLiteral("笔记 ") + SyncRowValues::textOr(row, "id")
                                 + QStringLiteral(" 正文完整性校验失败（") + phase
                                 + QStringLiteral(" 阶段），已中止本轮同步"));
}

void ConflictMerger::settleEqualContent(const QString &noteId, const SyncJson &server, bool takeTimes)
{
    using namespace SyncRowValues;
    SQLite::Statement q(m_db, "SELECT title, IFNULL(folder_id, ''), IFNULL(updated_at, 0) FROM notes WHERE id = ? "
                              "LIMIT 1");
    bindText(q, 1, noteId);
    if (!q.executeStep())
        return;
    const QString localTitle = columnText(q, 0);
    const QString localFolder = columnText(q, 1);
    const qint64 localUpdatedAt = q.getColumn(2).getInt64();
    // Ends the read before the same row is updated below.
    q.reset();
    const qint64 version = integerOr0(server, "version");
    const QString serverTitle = textOr(server, "title");
    const QVariant serverFolder = textOrNull(server, "folder_id");
    const qint64 serverUpdatedAt = readPositiveInt(server, "updated_at").value_or(0);
    const auto exec = [this](const char *sql, const QVariantList &args) {
        SQLite::Statement s(m_db, sql);
        bindValues(s, args);
        s.exec();
    };
    // A NULL folder_id was read as '' and a null QVariant also turns into an empty string, so two
    // notes outside any notebook compare equal.
    const bool same = localTitle == serverTitle && localFolder == serverFolder.toString();
    // Only a strictly later local time keeps the local title: local 200 against server 150 stays
    // changed, while 200 against 200 falls through to the server's values.
    if (!same && localUpdatedAt > serverUpdatedAt) {
        exec(stateSql<"UPDATE notes SET version = ?, sync_state = {changed} WHERE id = ?">(), {version, noteId});
        return;
    }
    if (same && !takeTimes) {
        exec(stateSql<"UPDATE notes SET version = ?, sync_state = {synced} WHERE id = ?">(), {version, noteId});
        return;
    }
    // Reached when the server's title and notebook win, or when they are equal and takeTimes asks
    // for the server's times. title_pinyin is computed anew so that the sort key follows the
    // title.
    exec(stateSql<"UPDATE notes SET title = ?, title_pinyin = ?, folder_id = ?, version = ?, created_at = ?, "
                  "updated_at = ?, sync_state = {synced} WHERE id = ?">(),
         {serverTitle, pinyinSortKey(serverTitle), serverFolder, version, timeOrNow(server, "created_at"),
          timeOrNow(server, "updated_at"), noteId});
}

int ConflictMerger::mergeNoteConflict(const QString &noteId, const SyncJson &server, QSet<QString> &changedNotes,
                                      const QString &phase)
{
    QString localTitle;
    QString localContent;
    qint64 localVersion = 0;
    {
        SQLite::Statement q(m_db, "SELECT title, content, version FROM notes WHERE id = ? LIMIT 1");
        bindText(q, 1, noteId);
        if (!q.executeStep())
            return 0;
        localTitle = columnText(q, 0);
        localContent = columnText(q, 1);
        localVersion = q.isColumnNull(2) ? 0 : q.getColumn(2).getInt64();
    }
    const QString serverContent = SyncRowValues::textOr(server, "content");
    const qint64 serverVersion = SyncRowValues::integerOr0(server, "version");

    if (localContent == serverContent) {
        settleEqualContent(noteId, server, false);
        return 0;
    }

    // Recorded before the update, so the entry carries the title and version the note had before
    // the merge.
    m_conflicts.append({phase, QStringLiteral("note"), noteId, localTitle, SyncRowValues::textOr(server, "title"),
                        localVersion, serverVersion});
    const QString content = mergedConflictText(serverContent, localContent);
    // A note that meets a second conflict keeps its single prefix.
    const QString title = localTitle.startsWith(kConflictTitlePrefix) ? localTitle : kConflictTitlePrefix + localTitle;
    {
        // Storing the server's version marks that copy as already taken in, since the merged text
        // contains its lines. updated_at becomes the present time because the text is new to both
        // sides.
        SQLite::Statement update(m_db, stateSql<"UPDATE notes SET content = ?, title = ?, title_pinyin = ?, "
                                                "version = ?, sync_state = {conflict}, updated_at = ? WHERE id = ?">());
        bindValues(update, {content, title, pinyinSortKey(title), serverVersion, nowMs(), noteId});
        update.exec();
    }
    // The merged text can name attachments from either copy, so the caller has to rebuild the
    // note's attachment links.
    changedNotes.insert(noteId);
    ensureConflictTag(m_db, m_mergedIds);
    // REPLACE lets a repeated conflict on the same note link the tag again without failing on the
    // existing row.
    SQLite::Statement link(m_db, stateSql<"INSERT OR REPLACE INTO note_tags (note_id, tag_id, sync_state, version) "
                                          "VALUES (?, ?, {synced}, 0)">());
    bindValues(link, {noteId, kConflictTagId});
    link.exec();
    return 1;
}
