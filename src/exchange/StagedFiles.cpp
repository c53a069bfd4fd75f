/*
 * Collects file writes as temporary files and swaps them in at commit. write and copy go through
 * stageNew, which resets the target's entry, and fill, which creates the temporary file; append
 * extends a temporary file already there. The entries and their order are shared state under
 * m_mutex, and the private helpers expect the caller to hold it. An entry with an empty temp
 * stands for a failed write and becomes a Failure in commit.
 */
#include "exchange/StagedFiles.h"

#include "core/AtomicFile.h"
#include "exchange/ExchangeExceptions.h"
#include "exchange/ExchangeFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw ExportException(QStringLiteral("无法写入 ") + path + QStringLiteral("：") + reason);
}

// The flush brings out errors of buffered data, such as a full disk, while they can still be tied
// to this target.
void writeTo(QFile &out, const QString &target, const QByteArray &bytes)
{
    if (out.write(bytes) != bytes.size() || !out.flush())
        fail(target, out.errorString());
}

} // namespace

StagedFiles::~StagedFiles() { removeTemporaries(); }

// Takes no lock: commit calls it with m_mutex held, and locking that mutex twice in one thread is
// not allowed.
void StagedFiles::removeTemporaries()
{
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!entry.temp.isEmpty())
            QFile::remove(entry.temp);
    }
    m_entries.clear();
    m_order.clear();
}

bool StagedFiles::isStaged(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return m_entries.contains(path);
}

// Earlier owners stay listed when a target is staged again, so a later failure is charged to them
// too. The reference points into the hash and holds only until the hash next changes.
StagedFiles::Entry &StagedFiles::stageNew(const QString &path, int owner)
{
    auto it = m_entries.find(path);
    if (it == m_entries.end()) {
        m_order.append(path);
        it = m_entries.insert(path, Entry{});
    } else if (!it->temp.isEmpty()) {
        QFile::remove(it->temp);
    }
    it->temp.clear();
    it->error.clear();
    if (!it->owners.contains(owner))
        it->owners.append(owner);
    return *it;
}

void StagedFiles::write(const QString &path, const QByteArray &bytes, int owner)
{
    std::lock_guard lock(m_mutex);
    Entry &entry = stageNew(path, owner);
    fill(entry, path, [&](QFile &out) { writeTo(out, path, bytes); });
}

void StagedFiles::append(const QString &path, const QByteArray &bytes, int owner)
{
    std::unique_lock lock(m_mutex);
    auto it = m_entries.find(path);
    if (it == m_entries.end() || it->temp.isEmpty()) {
        // write locks the mutex itself, so it has to be released first.
        lock.unlock();
        write(path, readWholeFile(path) + bytes, owner);
        return;
    }
    if (!it->owners.contains(owner))
        it->owners.append(owner);
    QFile out(it->temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(path, out.errorString());
    const qint64 before = out.size();
    try {
        writeTo(out, path, bytes);
    } catch (...) {
        // What was staged before stays whole.
        out.resize(before);
        throw;
    }
}

void StagedFiles::copy(const QString &source, const QString &path, int owner)
{
    // The source is opened before stageNew, so one that cannot be opened leaves an earlier staged
    // version untouched.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw ExportException(QStringLiteral("无法读取 ") + source + QStringLiteral("：") + in.errorString());
    std::lock_guard lock(m_mutex);
    Entry &entry = stageNew(path, owner);
    fill(entry, path, [&](QFile &out) {
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                throw ExportException(QStringLiteral("无法读取 ") + source + QStringLiteral("：") + in.errorString());
            writeTo(out, path, chunk);
        }
    });
}

void StagedFiles::fill(Entry &entry, const QString &path, const std::function<void(QFile &)> &writeAll)
{
    const QString temp = tempPathBeside(path);
    QFile out(temp);
    try {
        // NewOnly makes the open fail if the name is already taken, instead of overwriting that
        // file.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail(path, out.errorString());
        writeAll(out);
        // Set only after all bytes are written, so a non-empty temp means a complete file.
        entry.temp = temp;
    } catch (const ExportException &e) {
        // The target keeps its old bytes; the notes that had staged it fail at commit.
        out.close();
        QFile::remove(temp);
        entry.error = e.message();
        throw;
    }
}

bool StagedFiles::setModifiedTime(const QString &path, qint64 msecsSinceEpoch)
{
    QString temp;
    {
        std::lock_guard lock(m_mutex);
        temp = m_entries.value(path).temp;
    }
    QFile file(temp);
    // Append keeps the staged bytes; the file has to be open for its time to be set.
    if (temp.isEmpty() || !file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    return file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch), QFileDevice::FileModificationTime);
}

QList<StagedFiles::Failure> StagedFiles::commit(const QString &syncPath)
{
    std::lock_guard lock(m_mutex);
    QStringList temps;
    for (const QString &path : std::as_const(m_order)) {
        if (!m_entries.value(path).temp.isEmpty())
            temps.append(m_entries.value(path).temp);
    }
    QString error;
    // Nothing has been renamed yet, so on failure dropping the temporary files leaves each target
    // as it was.
    if (!syncFiles(temps, syncPath, &error)) {
        removeTemporaries();
        fail(syncPath, error);
    }
    QList<Failure> failures;
    QStringList folders;
    QSet<QString> seen;
    for (const QString &path : std::as_const(m_order)) {
        Entry &entry = m_entries[path];
        if (entry.temp.isEmpty()) {
            failures.append({path, entry.error, entry.owners});
            continue;
        }
        // One failed rename does not stop the others; earlier ones are not undone.
        if (!replaceFile(entry.temp, path, &error)) {
            QFile::remove(entry.temp);
            failures.append({path, error, entry.owners});
            continue;
        }
        const QString folder = QFileInfo(path).absolutePath();
        // Each folder is noted once, however many files went into it, to be synced once after all
        // renames.
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders.append(folder);
        }
    }
    // Emptied so that the destructor finds nothing to remove.
    m_entries.clear();
    m_order.clear();
    for (const QString &folder : std::as_const(folders))
        syncDirectory(folder);
    return failures;
}
