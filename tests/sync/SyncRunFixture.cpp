/*
 * Builds complete devices for sync tests: each has its own database, settings and sync service in
 * a folder, and talks to the peer owned by the test fixture. The helpers change or read a device's
 * data through its database service and wait for the result, so a test can be written as plain
 * sequential steps. A shared stepping clock gives edits on different devices distinct, rising
 * times. Attachment helpers work only after enableFiles.
 */
#include "SyncRunFixture.h"

#include "store/Clock.h"
#include "store/NoteRepository.h"
#include "sync/SyncAttachmentTransfer.h"

#include <SQLiteCpp/Statement.h>

#include <QFile>
#include <QThread>

std::atomic<qint64> SteppingClock::m_now{0};

void SteppingClock::restart()
{
    m_now = 1'700'000'000'000;
}

SteppingClock::SteppingClock()
{
    restart();
    // fetch_add gives each caller its own value even across threads: 1700000000000, then
    // 1700000000001 and so on. Two edits within one real millisecond therefore still have a clear
    // order.
    setNowSourceForTesting([] { return m_now.fetch_add(1); });
}

SteppingClock::~SteppingClock()
{
    // The source is global, so it has to be taken back or later tests would go on reading the
    // stepped time.
    setNowSourceForTesting({});
}

// Without a folder the device lives in its own temporary directory. With one, a later device can
// reopen the data that an earlier one left there. The location is built from root, so root has to
// be declared before it.
SyncDevice::SyncDevice(const QString &serverUrl, const QString &password, const QString &folder)
    : root(folder.isEmpty() ? dir.path() : folder), location(root + QStringLiteral("/database"))
{
    db = std::make_unique<DatabaseService>(location);
    awaitFutureInLoop(db->init());
    config = std::make_unique<ConfigService>(root + QStringLiteral("/cfg"), credentials);
    config->load();
    service = std::make_unique<SyncService>(*db, *config);
    service->loadSettings();
    service->setServerUrl(serverUrl + QStringLiteral("/"));
    // The peer knows the password without these blanks, so a sync succeeds only if the service
    // trims it.
    service->setPassword(QStringLiteral("  ") + password + QStringLiteral(" "));
    // One millisecond keeps tests with a busy lock from waiting out the normal delay.
    service->client().setLockRetryDelayMs(1);
    service->setHomeListsReloader(&home);
}

// Tears down users before what they use: the service was built on the database and settings, and
// its attachment phase also uses the storage.
SyncDevice::~SyncDevice()
{
    service.reset();
    storage.reset();
    config.reset();
    db.reset();
}

namespace {

// SQLite numbers its parameters from 1, hence i + 1. Anything that is neither null nor a string is
// bound as a 64-bit integer, so pass no other kinds of value.
void bindAll(SQLite::Statement &stmt, const QVariantList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &v = args.at(i);
        if (v.isNull() || !v.isValid())
            stmt.bind(i + 1);
        else if (v.typeId() == QMetaType::QString)
            stmt.bind(i + 1, v.toString().toStdString());
        else
            stmt.bind(i + 1, static_cast<int64_t>(v.toLongLong()));
    }
}

} // namespace

int SyncDevice::exec(const QString &sql, const QVariantList &args)
{
    // The job captures copies, so it doesn't depend on the caller's references. Use this for
    // statements without result rows; exec throws when a row comes back.
    return awaitFutureInLoop(db->run([=](SQLite::Database &d) {
        SQLite::Statement stmt(d, sql.toStdString());
        bindAll(stmt, args);
        return stmt.exec();
    }));
}

QVariant SyncDevice::value(const QString &sql, const QVariantList &args)
{
    return awaitFutureInLoop(db->run([=](SQLite::Database &d) {
        SQLite::Statement stmt(d, sql.toStdString());
        bindAll(stmt, args);
        // A missing row and a NULL in the first column both give an invalid value, which count
        // turns into 0.
        if (!stmt.executeStep() || stmt.isColumnNull(0))
            return QVariant();
        const auto c = stmt.getColumn(0);
        if (c.isInteger())
            return QVariant(qint64(c.getInt64()));
        return QVariant(QString::fromStdString(c.getString()));
    }));
}

qint64 SyncDevice::count(const QString &sql, const QVariantList &args)
{
    return value(sql, args).toLongLong();
}

QString SyncDevice::createNote(const QString &title, const QString &content, const QStringList &tags,
                               const QString &notebookId)
{
    Note n;
    n.title = title;
    n.content = content;
    n.notebookId = notebookId;
    n.createdAt = nowMs();
    // Copied rather than read again, because a second call of the stepping clock would make the
    // new note look edited 1 ms after its creation.
    n.updatedAt = n.createdAt;
    n.tagNames = tags;
    return awaitFutureInLoop(db->createNote(n));
}

// Without tags the names loaded with the note are written back, while an empty list removes them.
// The ASSERT checks leave only this helper, not the calling test.
void SyncDevice::editNote(const QString &id, const QString &content, const std::optional<QStringList> &tags)
{
    std::optional<Note> n = note(id);
    ASSERT_TRUE(n.has_value());
    n->content = content;
    n->updatedAt = nowMs();
    if (tags)
        n->tagNames = *tags;
    ASSERT_TRUE(awaitFutureInLoop(db->updateNote(*n)));
}

void SyncDevice::deleteNote(const QString &id)
{
    awaitFutureInLoop(db->deleteNote(id));
}

void SyncDevice::setTags(const QString &noteId, const QStringList &tags)
{
    awaitFutureInLoop(db->setNoteTags(noteId, tags));
}

QString SyncDevice::createNotebook(const QString &title)
{
    return awaitFutureInLoop(db->createNotebook(title));
}

std::optional<Note> SyncDevice::note(const QString &id)
{
    std::optional<Note> n = awaitFutureInLoop(db->getNote(id));
    return n;
}

QStringList SyncDevice::tagNames(const QString &noteId)
{
    return awaitFutureInLoop(db->getNoteTagNames(noteId));
}

// Makes local data look already uploaded without contacting the server. The deletion records have
// to go as well, or the next sync would still have deletions to send.
void SyncDevice::markAllSynced()
{
    for (const char *table : {"folders", "notes", "tags", "note_tags"})
        exec(QStringLiteral("UPDATE %1 SET sync_state = 0").arg(QLatin1String(table)));
    exec(QStringLiteral("UPDATE resources SET sync_state = 0"));
    exec(QStringLiteral("DELETE FROM sync_deletions"));
}

// Until this has run, storage is a null pointer, so call it before adding or reading attachments.
// Permissions and folder picker are fakes, so no dialog is needed.
void SyncDevice::enableFiles()
{
    StorageService::Ports ports;
    ports.permissions = std::make_shared<FakeStoragePermissions>();
    ports.picker = std::make_shared<FakeDirectoryPicker>();
    storage = std::make_unique<StorageService>(*config, ports);
    storage->init();
    service->setAttachmentPhase(std::make_shared<SyncAttachmentTransfer>(*service, *storage));
}

// Writes the file first and then its database row. The returned link identifies both, and notes
// embed it in their text.
QString SyncDevice::addAttachment(const QByteArray &bytes, const QString &extension)
{
    const QString link = storage->storeAttachmentBytes(bytes, extension, QDateTime::fromMSecsSinceEpoch(nowMs()));
    awaitFutureInLoop(db->upsertResource(link, bytes.size(), QStringLiteral("图.") + extension));
    return link;
}

QString SyncDevice::fileOf(const QString &link) const
{
    return storage->attachmentFileForLink(link).value_or(QString());
}

// A missing file and an empty one both give empty bytes, so comparing two devices is not enough to
// prove that a file exists.
QByteArray SyncDevice::fileBytes(const QString &link) const
{
    QFile f(fileOf(link));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool SyncDevice::logHasPrefix(const QString &prefix) const
{
    for (const QString &line : logLines()) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

void SyncRunTest::SetUp()
{
    ASSERT_TRUE(peer.start());
    peer.setPassword(kSyncPassword);
}

// Runs after each test of this fixture, so the password is looked for in the logs and status texts
// of all scenarios, failed syncs included.
void SyncRunTest::TearDown()
{
    for (const auto &d : devices) {
        for (const QString &line : d->logLines())
            EXPECT_FALSE(line.contains(kSyncPassword)) << line.toStdString();
        EXPECT_FALSE(d->service->statusText().get().contains(kSyncPassword));
    }
    for (const QString &line : debugLog.lines())
        EXPECT_FALSE(line.contains(kSyncPassword)) << line.toStdString();
    // Destroys the devices while the peer and the other fixture members still exist.
    devices.clear();
}

SyncDevice &SyncRunTest::device()
{
    // Devices are held by pointer, so references given out earlier stay valid when the list grows,
    // until TearDown.
    devices.push_back(std::make_unique<SyncDevice>(peer.baseUrl()));
    return *devices.back();
}

SyncDevice &SyncRunTest::deviceWithFiles()
{
    SyncDevice &d = device();
    d.enableFiles();
    return d;
}

// A well-formed success without rows: it passes the response check, so the client meets a window
// that lacks what the server announced.
SyncPeer::Fault SyncRunTest::emptyFetch()
{
    SyncPeer::Fault f;
    f.status = 200;
    f.body = QByteArray(R"({"status":"ok","folders":[],"tags":[],"notes":[],"note_tags":[],"resources":[]})");
    return f;
}
