/*
 * Exports notes as Markdown files together with the files they link. Both exports follow one
 * route: the linked files are located, their copies and the note's file are staged on a pool
 * thread, and a commit then puts everything staged in place. The notebook export reads the next
 * batch of notes while the current one is staged, and carries its shared state from batch to
 * batch. Each note has an owner number, by which a failure at the commit is traced back to the
 * notes it concerns. A failing note is counted there and the run goes on, whereas the export of a
 * single note ends with the error.
 */
#include "exchange/MarkdownExporter.h"

#include "core/Async.h"
#include "core/ConfigService.h"
#include "core/Os.h"
#include "core/RealPathConfinement.h"
#include "core/StorageService.h"
#include "text/links/LinkScanner.h"
#include "exchange/ExchangeExceptions.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/ExchangePaths.h"
#include "exchange/StagedFiles.h"
#include "store/DatabaseService.h"
#include "store/NoteRepository.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

bool isFile(const std::optional<QString> &path) { return path && QFileInfo(*path).isFile(); }

std::optional<Notebook> findNotebook(const QList<Notebook> &notebooks, const QString &id)
{
    for (const Notebook &notebook : notebooks) {
        if (notebook.id == id)
            return notebook;
    }
    return std::nullopt;
}

// The notebooks callback may be unset. The empty list then makes a notebook export end with
// "notebook missing", and a single note go to the folder for uncategorized notes.
QList<Notebook> listedNotebooks(const ExchangeServices &services)
{
    return services.notebooks ? services.notebooks() : QList<Notebook>();
}

void askStoragePermission(StorageService &storage)
{
    if (currentOs() == Os::Android)
        storage.ensureStoragePermission();
}

// A linked file to copy beside an exported note.
struct AttachmentCopy
{
    QString source;
    QString decodedTarget;
};

// What the pool did for one note: the files copied before anything failed, whether the note was
// appended to a file that existed, and the error that stopped it.
struct NoteFilesWritten
{
    int copied = 0;
    bool appended = false;
    std::exception_ptr error;
};

// A notebook export appends, so that notes sharing a file name are all kept; the export of a
// single note replaces its earlier file.
enum class ExistingFile { append, replace };

// Pool thread: stages the linked files, then the note's file (written, or appended to one staged or
// on disk) with its time.
NoteFilesWritten writeNoteFiles(const QList<AttachmentCopy> &copies, const QString &exportFolder,
                                const QString &file, const Note &note, ExistingFile existing,
                                const std::shared_ptr<StagedFiles> &staged, int owner)
{
    // Errors are returned, not thrown, so that the caller still learns how many files were copied
    // before the failure.
    NoteFilesWritten written;
    try {
        // The copies come first: if one throws, the note's own file is not staged.
        for (const AttachmentCopy &copy : copies) {
            copyAttachment(copy.source, exportFolder, copy.decodedTarget, *staged, owner);
            ++written.copied;
        }
        // A file staged earlier in this run may not be on disk yet, so both are asked. With two
        // notes titled "A", the first writes A.md and the second finds it staged and appends after
        // a blank line.
        if (existing == ExistingFile::append && (staged->isStaged(file) || QFileInfo::exists(file))) {
            staged->append(file, QByteArrayLiteral("\n\n") + note.content.toUtf8(), owner);
            written.appended = true;
        } else {
            staged->write(file, note.content.toUtf8(), owner);
        }
        // An appended file ends up with the time of the note added last.
        staged->setModifiedTime(file, note.updatedAt);
    } catch (...) {
        written.error = std::current_exception();
    }
    return written;
}

// The arguments are taken by value because the task runs on after this call has returned.
QFuture<NoteFilesWritten> writeNoteFilesInPool(QList<AttachmentCopy> copies, QString exportFolder, QString file,
                                               Note note, ExistingFile existing, std::shared_ptr<StagedFiles> staged,
                                               int owner)
{
    return QtConcurrent::run(writeNoteFiles, std::move(copies), std::move(exportFolder), std::move(file),
                             std::move(note), existing, std::move(staged), owner);
}

// The lambda's shared pointer keeps the staged set alive until the commit has run.
QFuture<QList<StagedFiles::Failure>> commitInPool(std::shared_ptr<StagedFiles> staged, QString syncPath)
{
    return QtConcurrent::run([staged = std::move(staged), syncPath = std::move(syncPath)] {
        return staged->commit(syncPath);
    });
}

// A note the run wrote, until its files are in place.
struct StagedNote
{
    QString title;
    // Tells which counter to take the note back from if the commit fails it.
    bool appended = false;
    // Set on the first failure, so that a note is counted as failed once.
    bool failed = false;
};

// What a notebook export carries from batch to batch; touched by one batch at a time.
struct NotebookExportState
{
    StorageService *storage = nullptr;
    StorageRoots roots;
    QString targetFolder;
    QString exportFolder;
    // Decoded targets already looked up in this run, found or not: a file linked by several notes
    // is copied once, and a missing one is logged once.
    QSet<QString> handledTargets;
    // Paths of the notes' own files; a commit failure on any other path is that of a linked file.
    QSet<QString> noteFiles;
    // A note's index here is its owner number in the staged set, so entries are only appended,
    // never removed or reordered.
    QList<StagedNote> notes;
    // One set for all batches, committed once after the last.
    std::shared_ptr<StagedFiles> staged = std::make_shared<StagedFiles>();
};

// What a batch of notes gave: its log lines in order and its counts.
struct ExportedBatch
{
    QStringList lines;
    NotebookExportResult counts;
};

// Pool thread: each listed note with its content as read (none when it could not be; readError
// when the read failed) is staged: its linked files, then its file.
ExportedBatch exportBatch(QList<Note> listed, QList<std::optional<Note>> read, std::exception_ptr readError,
                          std::shared_ptr<NotebookExportState> run)
{
    ExportedBatch batch;
    NotebookExportResult &counts = batch.counts;
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const QString title = listed.at(i).title;
        // The index the next line's entry will get. The entry is added before anything can throw,
        // so the handler below can mark it as failed.
        const int owner = int(run->notes.size());
        run->notes.append({title});
        try {
            // Rethrown for each note, which gives every note of the unreadable batch its own log
            // line and count. The list of read notes is empty in that case and must not be
            // indexed.
            if (readError)
                std::rethrow_exception(readError);
            // Paired by position: the store's result must have one entry per requested id, in the
            // same order.
            const std::optional<Note> &note = read.at(i);
            if (listed.at(i).id.isEmpty() || !note)
                throw ExportException(QStringLiteral("无法读取笔记内容"));
            const QString name = noteFileBaseName(title);
            const QString file = joinPath(run->exportFolder, name + QStringLiteral(".md"));
            QList<AttachmentCopy> copies;
            for (const LinkReference &reference : findFileLinkReferences(note->content)) {
                if (run->handledTargets.contains(reference.decoded))
                    continue;
                // Entered before the lookup, so that a missing target counts as handled too.
                run->handledTargets.insert(reference.decoded);
                const std::optional<QString> source =
                    findAttachmentSource(*run->storage, run->roots, reference.decoded, file, run->targetFolder);
                if (!source) {
                    batch.lines.append(QStringLiteral("附件缺失：「") + title + QStringLiteral("」引用的「") + reference.raw
                                       + QStringLiteral("」不存在，已跳过"));
                    continue;
                }
                copies.append({*source, reference.decoded});
            }
            run->noteFiles.insert(file);
            const NoteFilesWritten written =
                writeNoteFiles(copies, run->exportFolder, file, *note, ExistingFile::append, run->staged, owner);
            // Added before the error check: files staged before the note failed still count as
            // copied.
            counts.attachments += written.copied;
            if (written.error)
                std::rethrow_exception(written.error);
            run->notes[owner].appended = written.appended;
            if (written.appended) {
                batch.lines.append(QStringLiteral("已追加「") + title + QStringLiteral("」到已存在的 ") + name
                                   + QStringLiteral(".md"));
                ++counts.appended;
            } else {
                batch.lines.append(QStringLiteral("已导出「") + title + QStringLiteral("」"));
                ++counts.exported;
            }
        } catch (...) {
            // The failure stays with this note; the loop goes on with the next.
            batch.lines.append(QStringLiteral("导出「") + title + QStringLiteral("」失败：")
                               + errorMessage(std::current_exception()));
            run->notes[owner].failed = true;
            ++counts.failed;
        }
    }
    return batch;
}

QFuture<ExportedBatch> exportBatchInPool(QList<Note> listed, QList<std::optional<Note>> read,
                                         std::exception_ptr readError, std::shared_ptr<NotebookExportState> run)
{
    return QtConcurrent::run(exportBatch, std::move(listed), std::move(read), std::move(readError), std::move(run));
}

QStringList idsOf(const QList<Note> &notes, qsizetype begin, qsizetype count)
{
    // mid() stops at the end of the list, so count may exceed what is left, and an empty list
    // gives no ids.
    QStringList ids;
    for (const Note &note : notes.mid(begin, count))
        ids.append(note.id);
    return ids;
}

// The next batch's size from the last one's: as many notes as fit the budget at that pace.
qsizetype nextBatchSize(qsizetype size, qint64 elapsedMs, const ExchangeBatching &batching)
{
    // With a budget of 50 ms, 100 notes that took 200 ms give 100 * 50 / 200 = 25; a time of 0 ms
    // doubles the size instead of dividing by zero. The result is at least 1, or the export loop
    // would not advance, and the upper bound is raised to 1 because clamp needs it no lower than
    // the lower one.
    const qint64 budget = std::max<qint64>(batching.budget.count(), 1);
    const qsizetype paced = elapsedMs <= 0 ? size * 2 : qsizetype(double(size) * double(budget) / double(elapsedMs));
    return std::clamp<qsizetype>(paced, 1, std::max(batching.maxItems, 1));
}

// A coroutine: its parameters are values so that they last across each co_await. The storage and
// database behind the service pointers must outlive the run.
QFuture<NotebookExportResult> exportNotebookRun(ExchangeServices services, QString notebookId, ExchangeLog log,
                                                QString targetFolder)
{
    QObject *context = exchangeContext();
    StorageService &storage = *services.storage;
    DatabaseService &database = *services.database;
    askStoragePermission(storage);
    if (targetFolder.isEmpty() || !QFileInfo(targetFolder).isDir())
        throw ExportException(QStringLiteral("目标文件夹不存在：") + targetFolder);
    const std::optional<Notebook> notebook = findNotebook(listedNotebooks(services), notebookId);
    if (!notebook)
        throw ExportException(QStringLiteral("笔记本不存在"));

    const auto run = std::make_shared<NotebookExportState>();
    run->storage = &storage;
    run->roots = StorageRoots::of(storage);
    run->targetFolder = targetFolder;
    run->exportFolder = joinPath(targetFolder, notebookFolderName(notebook->title));
    makeFolder(run->exportFolder);
    writeLog(log, QStringLiteral("导出目录：") + run->exportFolder);

    // An empty notebook skips the loop below and gives zero counts, though its folder has been
    // made by now.
    const QList<Note> notes = co_await inContext(context, database.getNotes(notebookId, kDefaultNoteSort));
    writeLog(log, QStringLiteral("共 ") + QString::number(notes.size()) + QStringLiteral(" 篇笔记待导出"));

    // A batch of notes is read in one store job and staged on the pool while the next is read;
    // its lines come when it is staged.
    NotebookExportResult result;
    const ExchangeBatching batching = services.batching;
    qsizetype size = std::min<qsizetype>(100, std::max(batching.maxItems, 1));
    // The size the pending read was requested with, kept apart from size, which changes while that
    // read is under way. If the first batch of 100 sets size to 40, the second still covers notes
    // 100 to 200, as its read was already started; the third covers 40.
    qsizetype readSize = size;
    QFuture<QList<std::optional<Note>>> reading = database.getNotesById(idsOf(notes, 0, readSize));
    for (qsizetype begin = 0; begin < notes.size();) {
        const qsizetype end = std::min(begin + readSize, notes.size());
        QList<std::optional<Note>> read;
        std::exception_ptr readError;
        // A failed read does not end the run: the error is handed to the pool task, which fails
        // the notes of this batch alone.
        try {
            read = co_await inContext(context, std::move(reading));
        } catch (...) {
            readError = std::current_exception();
        }
        // Started after the read has arrived, so that waiting for the store does not shrink the
        // next batch.
        QElapsedTimer clock;
        clock.start();
        QFuture<ExportedBatch> writing = exportBatchInPool(notes.mid(begin, end - begin), read, readError, run);
        const qsizetype batchSize = end - begin;
        // Starts the next read while the pool stages this batch; after the last batch there is
        // none to start.
        if (end < notes.size()) {
            readSize = size;
            reading = database.getNotesById(idsOf(notes, end, readSize));
        }
        // Waiting here before the next batch starts is what lets the batches share the run state
        // without a lock.
        const ExportedBatch batch = co_await inContext(context, std::move(writing));
        size = nextBatchSize(batchSize, clock.elapsed(), batching);
        for (const QString &line : batch.lines)
            writeLog(log, line);
        result.exported += batch.counts.exported;
        result.appended += batch.counts.appended;
        result.failed += batch.counts.failed;
        result.attachments += batch.counts.attachments;
        begin = end;
    }
    // Every file was written beside its target: one sync, the renames, the folders' syncs. A file
    // that could not be put in place fails the notes that wrote it.
    const QList<StagedFiles::Failure> failures = co_await inContext(context, commitInPool(run->staged, run->exportFolder));
    for (const StagedFiles::Failure &failure : failures) {
        // Each failure is one path, so a linked file is taken off the count once, however many
        // notes own it.
        if (!run->noteFiles.contains(failure.path))
            --result.attachments;
        // A failed linked file fails its notes as well. If both a note's file and its image fail,
        // the first failure moves the note from exported (or appended) to failed, and the second
        // finds it marked and skips it.
        for (int owner : failure.owners) {
            StagedNote &note = run->notes[owner];
            if (note.failed)
                continue;
            note.failed = true;
            --(note.appended ? result.appended : result.exported);
            ++result.failed;
            writeLog(log, QStringLiteral("导出「") + note.title + QStringLiteral("」失败：") + QStringLiteral("无法写入 ")
                              + failure.path + QStringLiteral("：") + failure.error);
        }
    }
    co_return result;
}

QFuture<NoteExportResult> exportNoteRun(ExchangeServices services, Note note)
{
    StorageService &storage = *services.storage;
    askStoragePermission(storage);
    const StorageRoots roots = StorageRoots::of(storage);
    // Only the root in use will do here; the configured one is not taken in its place.
    if (!roots.currentBase || roots.currentBase->isEmpty())
        throw ExportException(QStringLiteral("存储目录未就绪，无法导出"));
    const QString exportRoot = joinPath(*roots.currentBase, QStringLiteral("export"));
    const QString folder = joinPath(exportRoot, exportNotebookFolderName(note, listedNotebooks(services)));
    makeFolder(folder);
    NoteExportResult result;
    result.filePath = joinPath(folder, exportNoteFileName(note));
    QList<AttachmentCopy> copies;
    for (const LinkReference &reference : findFileLinkReferences(note.content)) {
        // The whole export folder is the limit for files found relative to the note's file, not
        // just this notebook's sub-folder.
        const std::optional<QString> source = findAttachmentSource(storage, roots, reference.decoded, result.filePath, exportRoot);
        if (!source) {
            // There is no log for a single note, so missing targets go back in the result and the
            // export continues.
            result.missing.append(reference.raw);
            continue;
        }
        copies.append({*source, reference.decoded});
    }
    const auto staged = std::make_shared<StagedFiles>();
    QObject *context = exchangeContext();
    const NoteFilesWritten written = co_await inContext(
        context, writeNoteFilesInPool(copies, folder, result.filePath, note, ExistingFile::replace, staged, 0));
    // Leaves before the commit, so an earlier export of the note is not replaced by a
    // half-finished one.
    if (written.error)
        std::rethrow_exception(written.error);
    const QList<StagedFiles::Failure> failures = co_await inContext(context, commitInPool(staged, folder));
    // Any file that cannot be put in place fails the export, linked files included; the first one
    // is reported.
    if (!failures.isEmpty())
        throw ExportException(QStringLiteral("无法写入 ") + failures.front().path + QStringLiteral("：")
                              + failures.front().error);
    result.copied = written.copied;
    co_return result;
}

} // namespace

StorageRoots StorageRoots::of(StorageService &storage)
{
    // Both roots are kept as values, so a run uses the ones it started with even if the storage
    // root changes meanwhile.
    return StorageRoots{storage.currentBaseValue(), resolveBaseDir(storage.config())};
}

QFuture<NotebookExportResult> MarkdownExporter::exportNotebook(const QString &notebookId, ExchangeLog log,
                                                               const QString &targetFolder) const
{
    // The services are copied into the run, which does not touch the exporter again; the exporter
    // may go before the future finishes.
    return exportNotebookRun(m_services, notebookId, std::move(log), targetFolder);
}

QFuture<NoteExportResult> MarkdownExporter::exportNote(const Note &note) const
{
    return exportNoteRun(m_services, note);
}

QString exportNotebookFolderName(const Note &note, const QList<Notebook> &notebooks)
{
    const std::optional<Notebook> notebook = findNotebook(notebooks, note.notebookId);
    return notebookFolderName(notebook ? notebook->title : QStringLiteral("未分类"));
}

// The title alone decides the name, so notes of one notebook can share a file.
QString exportNoteFileName(const Note &note) { return noteFileBaseName(note.title) + QStringLiteral(".md"); }

std::optional<QString> findAttachmentSource(StorageService &storage, const StorageRoots &roots,
                                            const QString &decodedTarget, const QString &markdownFile,
                                            const QString &confineFolder)
{
    // Stored attachments are looked up first, the reverse of the import, where files beside the
    // Markdown file come first.
    const QStringList candidates = linkTargetCandidates(decodedTarget);
    for (const QString &candidate : candidates) {
        if (!candidate.startsWith(QLatin1String("attachment/")))
            continue;
        const std::optional<QString> file = storage.attachmentFileForLink(candidate);
        if (isFile(file))
            return file;
    }
    // The base a target is resolved against and the folder it must lie in are separate: for a note
    // in target/Work, a target is resolved from target/Work but accepted anywhere inside target.
    const auto confined = [](const QString &base, const QString &candidate,
                             const QString &folder) -> std::optional<QString> {
        const std::optional<QString> file = resolveCandidatePath(base, candidate);
        return file ? existingFileInside(*file, folder) : std::nullopt;
    };
    // The Markdown file need not exist yet; only the folder in its path is used.
    const QString markdownFolder = QFileInfo(normalizePath(markdownFile)).path();
    for (const QString &candidate : candidates) {
        if (std::optional<QString> file = confined(markdownFolder, candidate, confineFolder))
            return file;
    }
    if (roots.currentBase && !roots.currentBase->isEmpty()) {
        for (const QString &candidate : candidates) {
            if (std::optional<QString> file = confined(*roots.currentBase, candidate, *roots.currentBase))
                return file;
        }
    }
    return std::nullopt;
}

void copyAttachment(const QString &source, const QString &exportFolder, const QString &decodedTarget,
                    StagedFiles &staged, int owner)
{
    // The note's text is exported unchanged, so the place of the copy is derived from the link
    // target.
    const QString destination = joinPath(exportFolder, safeRelativePath(decodedTarget));
    // A linked folder or file already in the export folder must not carry the copy elsewhere.
    if (!isInsideFolder(destination, exportFolder) || !staysInsideRealFolder(destination, exportFolder))
        throw ExportException(QStringLiteral("附件路径无效：") + decodedTarget);
    // Made only after the check above, so that no folder is created outside the export folder.
    makeFolder(QFileInfo(destination).path());
    const QFileInfo sourceInfo(source);
    // The canonical paths also recognize the same file reached through a link. The existence test
    // comes first because canonicalFilePath() is empty for a missing file, and two empty paths
    // would compare equal.
    const bool same = normalizePath(source) == normalizePath(destination)
        || (QFileInfo::exists(destination) && sourceInfo.canonicalFilePath() == QFileInfo(destination).canonicalFilePath());
    const qint64 modified = sourceInfo.lastModified().toMSecsSinceEpoch();
    // The file is already where the link points, so nothing is staged and its time is set
    // directly. The caller still counts it as copied.
    if (same) {
        setModifiedTime(destination, modified);
        return;
    }
    staged.copy(source, destination, owner);
    staged.setModifiedTime(destination, modified);
}
