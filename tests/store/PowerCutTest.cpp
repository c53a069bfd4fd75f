/*
 * Simulates a power cut at each sync while notes are being saved, then opens each resulting disk
 * image and looks for lost saves. The sync callback stores the image together with the saves
 * confirmed up to that moment. After the service is gone, each image is restored into its own
 * directory, checked for integrity and compared with its list. The callback and the test body
 * share that list, so both use it under a mutex.
 */
#include "store/DatabaseService.h"
#include "support/AwaitFuture.h"
#include "support/PowerCutVfs.h"
#include "support/TestDataLocation.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Per note, the number of the newest save reported done.
using Acknowledged = QMap<QString, int>;

struct Cut
{
    PowerCutVfs::Image image;
    Acknowledged acknowledged; // saves reported done before the cut
};

// Takes the number between the first two blanks: "保存 7 字字..." gives 7. Text of another shape gives
// 0, which is below any confirmed save and so fails the comparison.
int saveNumber(const QString &content) { return content.section(u' ', 1, 1).toInt(); }

} // namespace

// The power goes at every sync of a run of note saves, and once after the last save is reported:
// what the disk holds then opens intact and has every save that was reported done.
TEST(PowerCut, EveryAcknowledgedSaveSurvives)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + QStringLiteral("/database");
    PowerCutVfs vfs;
    std::mutex mutex;
    Acknowledged acknowledged;
    QList<Cut> cuts;

    {
        TestDataLocation location(dataDir);
        DatabaseService service(location);
        awaitFuture(service.openDatabase());
        // Set after the database is open, so cuts begin with the saves. The list is copied as it
        // stands at the sync, when the save being written is not yet in it.
        vfs.setOnSync([&](const PowerCutVfs::Image &image) {
            std::lock_guard lock(mutex);
            cuts.append({image, acknowledged});
        });

        QString current;
        for (int i = 1; i <= 30; ++i) {
            Note note;
            note.title = QStringLiteral("笔记");
            note.content = QStringLiteral("保存 %1 ").arg(i) + QString(300, u'字');
            note.notebookId = QStringLiteral("0000000000000001");
            // Saves 1, 6, 11, 16, 21 and 26 create a note, and the four after each of them update
            // it. Both ways of writing are therefore cut.
            if (i % 5 == 1) {
                current = awaitFuture(service.createNote(note));
            } else {
                note.id = current;
                ASSERT_TRUE(awaitFuture(service.updateNote(note)));
            }
            // Recorded after the future has finished. Recorded earlier, a cut could demand a save
            // nobody had been told was done.
            std::lock_guard lock(mutex);
            acknowledged[current] = i;
        }
        vfs.setOnSync({});
        // Taken while the service is still open, so nothing written on closing can help the last
        // save survive.
        cuts.append({vfs.image(), acknowledged});
    }

    // Thirty saves that sync at least once each, plus the final image, make 31 or more.
    ASSERT_GT(cuts.size(), 30);
    for (qsizetype n = 0; n < cuts.size(); ++n) {
        SCOPED_TRACE(QStringLiteral("cut %1 of %2").arg(n + 1).arg(cuts.size()).toStdString());
        const QString restored = tmp.path() + QStringLiteral("/cut%1").arg(n);
        PowerCutVfs::restore(cuts[n].image, dataDir, restored);
        // Read-write access lets SQLite recover from a journal or log left behind by the cut.
        // Naming the "unix" VFS uses SQLite's own file layer, whichever VFS is the default.
        SQLite::Database db(QDir(restored).filePath(QStringLiteral("diary.db")).toStdString(), SQLite::OPEN_READWRITE,
                            0, "unix");
        EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
        for (auto it = cuts[n].acknowledged.begin(); it != cuts[n].acknowledged.end(); ++it) {
            SQLite::Statement q(db, "SELECT content FROM notes WHERE id = ?");
            q.bind(1, it.key().toStdString());
            ASSERT_TRUE(q.executeStep()) << "note " << it.key().toStdString() << " lost";
            // At least, not equal: a cut during save 8 has 7 confirmed, but the disk may already
            // hold 8.
            EXPECT_GE(saveNumber(QString::fromStdString(q.getColumn(0).getString())), it.value())
                << "save " << it.value() << " of note " << it.key().toStdString() << " lost";
        }
    }
}
