// Three devices through the loopback peer doing random user actions, some of them syncing after
// each round (mostly incrementally, sometimes fully). At the end every device syncs twice in
// turn: nothing may be pending but real conflicts; once those are saved and synced, all devices
// and the server hold the same, and every note's last edit is in it unless the note was deleted
// later. A few seeds run here; ZELVO_SYNC_SEEDS="first:count" and ZELVO_SYNC_ROUNDS run more.
#include "SyncAgreement.h"

#include "store/Clock.h"
#include "store/Ids.h"
#include "store/Records.h"

#include <QRegularExpression>

#include <random>

namespace {

// One entry per note id in m_history. Times are nowMs() values and 0 means it never happened. Only
// content edits and deletions are recorded, so renames, moves and tag changes never make lostEdits
// demand anything.
struct History
{
    qint64 editedAt = 0;
    QString content;
    qint64 deletedAt = 0;
};

class RandomWorld
{
public:
    // The world borrows the devices and the server, so the caller must keep both alive for as long
    // as the world is used. With a null server, watch() leaves out the server's half of its line.
    RandomWorld(unsigned seed, std::vector<SyncDevice *> devices, const SyncPeer *server = nullptr)
        : m_rng(seed), m_devices(std::move(devices)), m_server(server)
    {
    }

    // All devices act before any of them syncs, so changes made in the same round meet as
    // concurrent edits. About half of the devices then sync, in shuffled order, and the others
    // carry their changes into later rounds.
    void round(int r)
    {
        for (size_t d = 0; d < m_devices.size(); ++d) {
            const int actions = pick(1, 3);
            for (int i = 0; i < actions; ++i)
                act(int(d));
        }
        std::vector<int> order;
        for (size_t d = 0; d < m_devices.size(); ++d) {
            if (chance(50))
                order.push_back(int(d));
        }
        // The shuffle draws from m_rng too, so the order belongs to the seed. The standard leaves
        // the algorithms of std::shuffle and uniform_int_distribution to the library, so a seed
        // repeats its run only with the same standard library.
        std::shuffle(order.begin(), order.end(), m_rng);
        for (int d : order) {
            const bool full = chance(10);
            // Traced before the sync starts, so the line of a failed sync stands in the action
            // list ahead of its watch line.
            trace(QStringLiteral("r%1 d%2 sync%3").arg(r).arg(d).arg(full ? QStringLiteral(" full") : QString()));
            const bool ok = m_devices[size_t(d)]->sync(full);
            watch();
            // A failed sync is noted and the run goes on; runSeed reports it at the end together
            // with the other problems.
            if (!ok)
                m_failures.append(QStringLiteral("r%1 d%2 sync failed: ").arg(r).arg(d)
                                  + m_devices[size_t(d)]->service->statusText().get());
        }
    }

    // Whether every last edit made it, in words for the failure message.
    QString lostEdits(const SyncImage &server) const
    {
        QStringList out;
        static const QRegularExpression markers(QStringLiteral("^(#--|#\\+\\+)+"));
        for (auto it = m_history.constBegin(); it != m_history.constEnd(); ++it) {
            // An edit at 100 and a deletion at 200 ask for nothing. A deletion at 100 and an edit
            // at 200, say from a device that had not yet heard of the deletion, require the note
            // to be there. Equal times count as an edit that must survive.
            if (it->deletedAt > it->editedAt)
                continue;
            // noteText puts " @" and " :" into each text, so a stored text is never empty and an
            // empty value here means the id is absent from the image.
            const QString text = server.notes.value(it.key());
            if (text.isEmpty()) {
                out.append(QStringLiteral("note %1 gone, last edit %2").arg(it.key(), it->content));
                continue;
            }
            QSet<QString> lines;
            // Cuts off the title and notebook that noteText puts in front: "笔记7 @id :正文 7" leaves
            // "正文 7". This needs titles without " :", which holds for those made in act(). The
            // line is a copy because remove() changes it; "#--第二行 7" is stored as "第二行 7".
            for (QString line : text.mid(text.indexOf(QStringLiteral(" :")) + 2).split(QLatin1Char('\n')))
                lines.insert(line.remove(markers));
            // Lines are looked up one by one, not as a whole text, so a merged note that holds the
            // lines of two edits passes in whatever order they stand. That works because
            // newContent numbers both of its lines.
            for (const QString &line : it->content.split(QLatin1Char('\n'))) {
                if (!lines.contains(line))
                    out.append(QStringLiteral("note %1 lost the line %2").arg(it.key(), line));
            }
        }
        return out.join(QLatin1Char('\n'));
    }

    const QStringList &failures() const { return m_failures; }
    QString traceText() const { return m_trace.join(QLatin1Char('\n')); }

private:
    // Both ends are included, and low must not exceed high. Each random choice goes through the
    // one generator, so an extra or dropped draw changes all later choices of a seed.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    template <typename T>
    T pickOf(const QList<T> &items)
    {
        // The list must not be empty, as pick(0, -1) is not a valid range. act() ensures this by
        // testing notebooks and tags first and by turning to "create" when there are no notes.
        return items.at(pick(0, int(items.size()) - 1));
    }
    void trace(const QString &line) { m_trace.append(line); }

    // ZELVO_SYNC_WATCH="note id|tag id": that link on every device and the server after each sync.
    void watch()
    {
        // Unset or empty turns the watch off. Otherwise the part before '|' is the note id and the
        // part after it the tag id; value() gives an empty string for a part that is left out.
        const QString link = QString::fromUtf8(qgetenv("ZELVO_SYNC_WATCH"));
        if (link.isEmpty() || m_devices.empty())
            return;
        const QStringList pair = link.split(QLatin1Char('|'));
        QString line = QStringLiteral("  watch:");
        for (SyncDevice *d : m_devices) {
            line += QStringLiteral(" [%1 tag %2 note %3]")
                        .arg(d->text(QStringLiteral("SELECT sync_state FROM note_tags WHERE note_id = ? AND tag_id = ?"),
                                     {pair.value(0), pair.value(1)}),
                             d->text(QStringLiteral("SELECT name || ':' || sync_state FROM tags WHERE id = ?"),
                                     {pair.value(1)}),
                             d->text(QStringLiteral("SELECT sync_state || 'v' || version FROM notes WHERE id = ?"),
                                     {pair.value(0)}));
        }
        if (m_server) {
            // The server's link rows are looked up by "note id|tag id", the same form SyncImage
            // uses for its links.
            const auto link = m_server->row(QStringLiteral("note_tags"), pair.value(0) + u'|' + pair.value(1));
            const auto note = m_server->row(QStringLiteral("notes"), pair.value(0));
            line += QStringLiteral(" server link %1 note %2")
                        .arg(link ? QString::fromStdString((*link)["version"].dump() + (*link)["is_deleted"].dump())
                                  : QStringLiteral("-"),
                             note ? QString::fromStdString((*note)["version"].dump() + (*note)["is_deleted"].dump())
                                  : QStringLiteral("-"));
        }
        trace(line);
    }

    // Runs a query on the device's database and waits for the first column as text. Queries whose
    // result feeds pickOf need ORDER BY, or the same seed could pick another row.
    QStringList column(SyncDevice &d, const QString &sql)
    {
        return awaitFutureInLoop(d.db->run([sql](SQLite::Database &db) {
            QStringList out;
            SQLite::Statement q(db, sql.toStdString());
            while (q.executeStep())
                out.append(QString::fromStdString(q.getColumn(0).getString()));
            return out;
        }));
    }

    // Each tag is drawn on its own, so the result can be anything from no tag to all three. The
    // pool is small and shared by name, so devices often create the same tag independently.
    QStringList someTags()
    {
        static const QStringList pool{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
        QStringList out;
        for (const QString &t : pool) {
            if (chance(30))
                out.append(t);
        }
        return out;
    }

    // The counter grows with each text and name made by this world, across all devices, so no two
    // edits share a line and a lost line points to one edit.
    QString newContent()
    {
        ++m_counter;
        return QStringLiteral("正文 %1\n第二行 %1").arg(m_counter);
    }

    void edited(const QString &id, const QString &content)
    {
        History &h = m_history[id];
        h.editedAt = nowMs();
        h.content = content;
    }

    // One user action on device di. The rows are read afresh each time, so the choice is made from
    // what this device holds now, including what earlier syncs brought in.
    void act(int di)
    {
        SyncDevice &d = *m_devices[size_t(di)];
        const QStringList notes = column(d, QStringLiteral("SELECT id FROM notes ORDER BY id"));
        // This id is left out so that the notebook is never renamed or deleted at random.
        // anyNotebook offers kDefaultNotebookId as a target on its own.
        const QStringList notebooks =
            column(d, QStringLiteral("SELECT id FROM folders WHERE id != '0000000000000001' ORDER BY id"));
        const QStringList tags =
            column(d, QStringLiteral("SELECT id FROM tags WHERE id != '0000000000000000' ORDER BY id"));
        const auto anyNotebook = [&] {
            return notebooks.isEmpty() || chance(30) ? kDefaultNotebookId : pickOf(notebooks);
        };
        // The bounds are cumulative: 1 to 20 creates, 21 to 40 edits, 41 to 50 renames, and so on.
        // Without notebooks, 76 to 87 fall through to tagging, so 78 tags a note instead of
        // renaming a notebook. With 97 to 100 and no tags, nothing happens.
        const int kind = pick(1, 100);
        const QString who = QStringLiteral("d%1 ").arg(di);
        if (kind <= 20 || notes.isEmpty()) {
            // The draws stand in separate statements on purpose: the evaluation order of function
            // arguments is unspecified, and drawing inside the createNote call could change what a
            // seed does. newContent must also come first, as the title reuses its number.
            const QString content = newContent();
            const QStringList t = someTags();
            const QString notebook = anyNotebook();
            const QString id = d.createNote(QStringLiteral("笔记%1").arg(m_counter), content, t, notebook);
            edited(id, content);
            trace(who + QStringLiteral("create %1 in %2 tags %3").arg(id, notebook, t.join(u',')));
        } else if (kind <= 40) {
            const QString id = pickOf(notes);
            const QString content = newContent();
            d.editNote(id, content);
            edited(id, content);
            trace(who + QStringLiteral("edit %1").arg(id));
        } else if (kind <= 50) {
            const QString id = pickOf(notes);
            awaitFutureInLoop(d.db->renameNote(id, QStringLiteral("改名%1").arg(++m_counter)));
            trace(who + QStringLiteral("rename %1").arg(id));
        } else if (kind <= 60) {
            const QString id = pickOf(notes);
            const QString notebook = anyNotebook();
            awaitFutureInLoop(d.db->moveNoteToNotebook(id, notebook));
            trace(who + QStringLiteral("move %1 to %2").arg(id, notebook));
        } else if (kind <= 68) {
            const QString id = pickOf(notes);
            d.deleteNote(id);
            m_history[id].deletedAt = nowMs();
            trace(who + QStringLiteral("delete %1").arg(id));
        } else if (kind <= 75) {
            const QString id = d.createNotebook(QStringLiteral("本子%1").arg(++m_counter));
            trace(who + QStringLiteral("create notebook %1").arg(id));
        } else if (kind <= 80 && !notebooks.isEmpty()) {
            const QString id = pickOf(notebooks);
            awaitFutureInLoop(d.db->renameNotebook(id, QStringLiteral("本子改%1").arg(++m_counter)));
            trace(who + QStringLiteral("rename notebook %1").arg(id));
        } else if (kind <= 87 && !notebooks.isEmpty()) {
            const QString id = pickOf(notebooks);
            const bool done = awaitFutureInLoop(d.db->deleteNotebook(id));
            // A false result is not a failure here; it is only marked in the trace.
            trace(who + QStringLiteral("delete notebook %1%2").arg(id, done ? QString() : QStringLiteral(" (refused)")));
        } else if (kind <= 96) {
            const QString id = pickOf(notes);
            const QStringList t = someTags();
            d.setTags(id, t);
            trace(who + QStringLiteral("tag %1 with %2").arg(id, t.join(u',')));
        } else if (!tags.isEmpty()) {
            const QString id = pickOf(tags);
            awaitFutureInLoop(d.db->deleteTag(id));
            trace(who + QStringLiteral("delete tag %1").arg(id));
        }
    }

    std::mt19937 m_rng;
    std::vector<SyncDevice *> m_devices;
    const SyncPeer *m_server;
    QMap<QString, History> m_history;
    QStringList m_trace;
    QStringList m_failures;
    int m_counter = 0;
};

class RandomSync : public SyncRunTest
{
protected:
    // "" when the seed's run ends in agreement; else what went wrong, with the actions.
    QString runSeed(unsigned seed, int rounds)
    {
        // The devices of the previous seed go before their server is replaced below, since they
        // were built with its address.
        devices.clear();
        // Set before any device exists, so that ids repeat with the seed. The queries in act()
        // sort by id, so other ids would lead to other picks.
        setIdSeedForTesting(seed);
        // A server of its own for each seed.
        server = std::make_unique<SyncPeer>();
        if (!server->start())
            return QStringLiteral("the peer did not start");
        server->setPassword(kSyncPassword);
        SteppingClock::restart();
        std::vector<SyncDevice *> all;
        for (int i = 0; i < 3; ++i) {
            devices.push_back(std::make_unique<SyncDevice>(server->baseUrl()));
            all.push_back(devices.back().get());
        }
        RandomWorld world(seed, all, server.get());
        for (int r = 0; r < rounds; ++r)
            world.round(r);
        QStringList problems = world.failures();
        // One turn is not enough: device 0 syncs before devices 1 and 2 have sent their changes,
        // and fetches them only in the second turn.
        if (!syncInTurn(all, 2))
            problems.append(QStringLiteral("a final sync failed"));
        // Only real conflicts may be left; saved as they stand, they travel too.
        for (size_t i = 0; i < all.size(); ++i) {
            const QStringList pending = pendingOf(*all[i]);
            if (!pending.isEmpty())
                problems.append(QStringLiteral("device %1 pending after the final syncs:\n").arg(i)
                                + pending.join(QLatin1Char('\n')));
        }
        // One device at a time; two that saved the same note meanwhile make a new, real conflict.
        for (int pass = 0; pass < 6; ++pass) {
            int conflicts = 0;
            for (SyncDevice *d : all) {
                const int here = resolveConflicts(*d);
                conflicts += here;
                // Syncs right after saving, before the next device resolves its own conflicts, so
                // that device's sync can already meet this result.
                if (here > 0 && !d->sync())
                    problems.append(QStringLiteral("a sync after resolving failed"));
            }
            if (conflicts == 0)
                break;
            if (!syncInTurn(all, 2))
                problems.append(QStringLiteral("a sync after resolving failed"));
        }
        const QString diff = disagreement(all, *server);
        if (!diff.isEmpty())
            problems.append(diff);
        // Looking at the server alone is enough, because disagreement() has compared each device
        // with it.
        const QString lost = world.lostEdits(SyncImage::ofServer(*server));
        if (!lost.isEmpty())
            problems.append(lost);
        if (problems.isEmpty())
            return {};
        return QStringLiteral("seed %1:\n").arg(seed) + problems.join(QLatin1Char('\n'))
            + QStringLiteral("\nactions:\n") + world.traceText();
    }

    std::unique_ptr<SyncPeer> server;
};

} // namespace

TEST_F(RandomSync, ThreeDevicesAgreeAfterRandomRounds)
{
    unsigned first = 1;
    int count = 6;
    int rounds = 12;
    // "5:20" runs seeds 5 to 24. "42" runs just seed 42, as a missing count is taken as 1, which
    // is the way to repeat one failing seed.
    if (const QByteArray seeds = qgetenv("ZELVO_SYNC_SEEDS"); !seeds.isEmpty()) {
        const QList<QByteArray> parts = seeds.split(':');
        first = parts.value(0).toUInt();
        count = parts.value(1, "1").toInt();
    }
    if (const QByteArray r = qgetenv("ZELVO_SYNC_ROUNDS"); !r.isEmpty())
        rounds = r.toInt();
    int failed = 0;
    for (unsigned seed = first; seed < first + unsigned(count); ++seed) {
        const QString problems = runSeed(seed, rounds);
        if (!problems.isEmpty()) {
            ++failed;
            // ADD_FAILURE does not end the test, so the remaining seeds still run and are counted.
            ADD_FAILURE() << problems.toStdString();
        }
    }
    // Clears the id seed that runSeed set, so that it does not carry over into tests that run
    // later.
    setIdSeedForTesting(std::nullopt);
    std::printf("random sync: %d of %d seeds of %d rounds agreed\n", count - failed, count, rounds);
}
