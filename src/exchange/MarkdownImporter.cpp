/*
 * Turns the .md files of one folder into notes of one notebook and counts the outcome of each.
 * importFolder hands its arguments to the coroutine importFolderRun, which runs three stages in
 * turn: list the files and look up notes of the same title, check batches until every candidate is
 * through, then stage and write batches. Listing, checking and staging run as pool jobs; logging
 * and counting happen in the coroutine between its awaits. Lists kept in the same order tie the
 * stages together: a file, its title and its lookup answer share an index, and batches give
 * positions in the shared candidate and prepared lists.
 */
#include "exchange/MarkdownImporter.h"

#include "core/Async.h"
#include "core/Os.h"
#include "core/StorageService.h"
#include "core/TextUtils.h"
#include "text/links/LinkScanner.h"
#include "exchange/ExchangeExceptions.h"
#include "exchange/ImportBatches.h"
#include "exchange/LinkedFileImporter.h"
#include "exchange/TextDecoding.h"
#include "store/DatabaseService.h"
#include "store/NoteRepository.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Cuts at the last dot only, so "a.b.md" gives "a.b". A name without a dot is returned whole.
QString titleOf(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.left(dot) : name;
}

// Hidden files are listed too, and the suffix test ignores case, so "X.MD" counts. Names that
// differ only in case compare equal in the sort, so their order among themselves is not fixed.
QStringList markdownFilesIn(const QString &folder)
{
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && entry.fileName().toLower().endsWith(QLatin1String(".md")))
            files.append(joinPath(folder, entry.fileName()));
    }
    std::sort(files.begin(), files.end(), compareFilesByPath);
    return files;
}

QString count(qsizetype n) { return QString::number(n); }

// The job owns a share of the candidate list and of the importer, so both stay alive until it
// ends, whatever becomes of the coroutine that started it.
QFuture<CheckedBatch> checkInPool(std::shared_ptr<const QList<ImportCandidate>> candidates, qsizetype begin,
                                  std::shared_ptr<LinkedFileImporter> linked, ExchangeBatching batching)
{
    return QtConcurrent::run(checkImportBatch, std::move(candidates), begin, std::move(linked), batching);
}

// As with checkInPool, the shares keep the data alive for the job. attachmentsUnavailable is null
// when attachment writes could be prepared.
QFuture<StagedImportBatch> stageInPool(std::shared_ptr<const QList<PreparedImport>> prepared, qsizetype begin,
                                       std::shared_ptr<LinkedFileImporter> linked, QString attachmentFolder,
                                       std::exception_ptr attachmentsUnavailable, ExchangeBatching batching)
{
    return QtConcurrent::run(stageImportBatch, std::move(prepared), begin, std::move(linked),
                             std::move(attachmentFolder), std::move(attachmentsUnavailable), batching);
}

// The store's part of one item: its attachment rows and its note, new or changed from the stored one.
ImportedNote noteWrite(const PreparedImport &item, const StagedImport &staged, const QString &notebookId,
                       ImportDuplicateStrategy strategy)
{
    ImportedNote write;
    write.resources = staged.files.resources;
    const QString text = staged.files.result.text;
    const qint64 mtime = staged.mtime;
    // A new note takes both its times from the staged mtime. It returns with create set and no
    // change function; a candidate with a stored note gets existingId and change instead.
    if (!item.candidate.existing) {
        Note note;
        note.title = item.candidate.title;
        note.content = text;
        note.notebookId = notebookId;
        note.createdAt = mtime;
        note.updatedAt = mtime;
        write.create = note;
        return write;
    }
    write.existingId = item.candidate.existing->id;
    const bool append = strategy == ImportDuplicateStrategy::append;
    // A function rather than a finished note: it works on the note it is handed, not on the copy
    // the lookup read earlier. Text, time and mode are captured by value because it runs after
    // this call has returned.
    write.change = [text, mtime, append](const Note &stored) {
        // Appending "b" to a stored "a" gives "a", a blank line, "b". The line endings of the
        // joined text are normalized, so the old content goes through that as well; overwriting
        // takes the staged text as it is.
        const QString content = append ? normalizeLineEndings(stored.content + QStringLiteral("\n\n") + text) : text;
        return stored.copyWith({.content = content, .updatedAt = mtime});
    };
    return write;
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references would dangle after the first suspension. What it throws reaches the caller through
// the future.
QFuture<FolderImportResult> importFolderRun(ExchangeServices services, QString sourceFolder, QString notebookId,
                                            ExchangeLog log, ImportDuplicateStrategy strategy)
{
    QObject *context = exchangeContext();
    // These refer to objects that services only points to, so they must live until the run is
    // over.
    StorageService &storage = *services.storage;
    DatabaseService &database = *services.database;
    if (currentOs() == Os::Android)
        storage.ensureStoragePermission();
    if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir())
        throw ImportException(QStringLiteral("目录不存在：") + sourceFolder);
    const QStringList files = co_await inContext(context, QtConcurrent::run(markdownFilesIn, sourceFolder));
    if (files.isEmpty())
        throw ImportException(QStringLiteral("目录下没有 Markdown 文件：") + sourceFolder);
    writeLog(log, QStringLiteral("找到 ") + count(files.size()) + QStringLiteral(" 个 Markdown 文件"));

    QStringList titles;
    for (const QString &file : files)
        titles.append(titleOf(file));
    // One database job answers for all titles, with captured copies since it runs later. It adds
    // one entry per title, found or not, which keeps the answers in step with files.
    QFuture<QList<std::optional<Note>>> lookup = database.run([notebookId, titles](SQLite::Database &db) {
        NoteRepository notes(db);
        QList<std::optional<Note>> found;
        for (const QString &title : titles)
            found.append(notes.findNoteByTitle(notebookId, title));
        return found;
    });
    const QList<std::optional<Note>> sameTitles = co_await inContext(context, std::move(lookup));

    FolderImportResult result;
    QList<ImportCandidate> candidates;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &title = titles.at(i);
        const std::optional<Note> &existing = sameTitles.at(i);
        // A match without an id counts as no match. From here on, a candidate with existing set
        // has a non-empty id, and the strategy is then append or overwrite; noteWrite and the
        // final counting rely on this.
        if (!existing || existing->id.isEmpty()) {
            candidates.append({files.at(i), title, std::nullopt});
        } else if (strategy == ImportDuplicateStrategy::skip) {
            writeLog(log, QStringLiteral("跳过「") + title + QStringLiteral("」：目标笔记本已存在同名笔记"));
            ++result.skipped;
        } else {
            writeLog(log, QStringLiteral("将") + (strategy == ImportDuplicateStrategy::append ? QStringLiteral("追加") : QStringLiteral("覆盖"))
                              + QStringLiteral("「") + title + QStringLiteral("」：目标笔记本已存在同名笔记"));
            candidates.append({files.at(i), title, existing});
        }
    }
    // With everything skipped the run ends normally, before attachment writes are prepared; the
    // result holds only the skipped count.
    if (candidates.isEmpty()) {
        writeLog(log, QStringLiteral("没有需要导入的新笔记（共跳过 ") + count(result.skipped) + QStringLiteral(" 篇）"));
        co_return result;
    }

    const StorageRoots roots = StorageRoots::of(storage);
    const auto linked = std::make_shared<LinkedFileImporter>(storage, database, roots);
    const ExchangeBatching batching = services.batching;

    writeLog(log, QStringLiteral("开始校验 ") + count(candidates.size()) + QStringLiteral(" 篇待导入笔记的链接..."));
    // The list is moved into shared, constant storage so that pool jobs can read it without
    // copying. candidates is spent after this line; use checking.
    const auto checking = std::make_shared<const QList<ImportCandidate>>(std::move(candidates));
    QStringList problems;
    auto prepared = std::make_shared<QList<PreparedImport>>();
    // Batches are checked one after the other, so log lines and prepared items keep the file
    // order. With 5 candidates and batches ending at 2, 4 and 5, next is 0, 2, 4 and then 5, which
    // stops the loop. A batch has to end past its begin, or the loop would not advance.
    for (qsizetype next = 0; next < checking->size();) {
        const CheckedBatch checked = co_await inContext(context, checkInPool(checking, next, linked, batching));
        for (const QString &line : checked.lines)
            writeLog(log, line);
        problems.append(checked.problems);
        prepared->append(checked.prepared);
        next = checked.end;
    }
    // Problems are gathered over all batches before giving up, so one run reports every one of
    // them instead of stopping at the first.
    if (!problems.isEmpty()) {
        for (const QString &problem : problems)
            writeLog(log, QStringLiteral("链接缺失：") + problem);
        throw ImportException(QStringLiteral("链接校验失败，共 ") + count(problems.size())
                              + QStringLiteral(" 处链接缺失，已中止导入"));
    }
    writeLog(log, QStringLiteral("链接校验通过，开始导入..."));

    // A batch's linked files are put in place on the pool, then its notes are written in one
    // transaction while the pool stages the next batch; its lines come once that transaction is
    // committed.
    std::exception_ptr attachmentsUnavailable;
    // A failure here is kept, not thrown: it travels with each staging job, and the run goes on to
    // report per note.
    try {
        storage.prepareAttachmentWrites();
    } catch (...) {
        attachmentsUnavailable = std::current_exception();
    }
    const QString attachmentFolder = storage.attachmentDirectory();
    const std::shared_ptr<const QList<PreparedImport>> items = prepared;
    QFuture<StagedImportBatch> staging =
        stageInPool(items, 0, linked, attachmentFolder, attachmentsUnavailable, batching);
    // At most one batch is staged ahead of the one being written. Item k of a batch is
    // items->at(begin + k), so begin must stay at the batch's start until its results are counted.
    for (qsizetype begin = 0; begin < items->size();) {
        const StagedImportBatch batch = co_await inContext(context, std::move(staging));
        QList<ImportedNote> writes;
        QList<qsizetype> writeOf; // item of the batch -> its write, -1 when it failed before
        for (qsizetype k = 0; k < batch.items.size(); ++k) {
            const StagedImport &staged = batch.items.at(k);
            // The index is taken before the write is appended. For three items of which the second
            // failed, writeOf is 0, -1, 1 and writes holds two entries.
            writeOf.append(staged.error ? -1 : writes.size());
            if (!staged.error)
                writes.append(noteWrite(items->at(begin + k), staged, notebookId, strategy));
        }
        QFuture<QList<ImportedNoteResult>> writing = database.writeImportedNotes(writes);
        // Started before the write is awaited, so that both overlap. After the last batch nothing
        // is started; staging was moved from above, and the loop ends before awaiting it again.
        if (batch.end < items->size())
            staging = stageInPool(items, batch.end, linked, attachmentFolder, attachmentsUnavailable, batching);
        QList<ImportedNoteResult> written;
        std::exception_ptr writeError;
        // An error of the whole write is held back so that it is charged to each note of this
        // batch, while later batches still get their turn.
        try {
            written = co_await inContext(context, std::move(writing));
        } catch (...) {
            writeError = std::current_exception();
        }
        for (qsizetype k = 0; k < batch.items.size(); ++k) {
            const PreparedImport &item = items->at(begin + k);
            const StagedImport &staged = batch.items.at(k);
            const QString &title = item.candidate.title;
            // An item's own staging error wins over the batch's. written is read only when both
            // are null, so an index of -1 is not used.
            std::exception_ptr error = staged.error ? staged.error : writeError;
            if (!error) {
                const ImportedNoteResult &stored = written.at(writeOf.at(k));
                // Counted before the note's own error is looked at: attachments whose rows were
                // stored count even when their note then fails.
                if (stored.resourcesStored)
                    result.attachments += staged.files.result.copied;
                if (stored.error)
                    error = stored.error;
                else if (stored.noteMissing)
                    error = std::make_exception_ptr(ImportException(QStringLiteral("同名笔记已不存在")));
            }
            if (error) {
                writeLog(log, QStringLiteral("导入「") + title + QStringLiteral("」失败：") + errorMessage(error));
                ++result.failed;
                continue;
            }
            const QString copied = QStringLiteral("（") + count(staged.files.result.copied) + QStringLiteral(" 个附件）");
            // Existing notes of the skip strategy never became candidates, so the last branch can
            // only be an overwrite.
            if (!item.candidate.existing) {
                writeLog(log, QStringLiteral("已导入「") + title + QStringLiteral("」") + copied);
                ++result.created;
            } else if (strategy == ImportDuplicateStrategy::append) {
                writeLog(log, QStringLiteral("已追加到「") + title + QStringLiteral("」") + copied);
                ++result.appended;
            } else {
                writeLog(log, QStringLiteral("已覆盖「") + title + QStringLiteral("」") + copied);
                ++result.overwritten;
            }
        }
        begin = batch.end;
    }

    // The notes are written by now, so a failed reload goes to the debug log and the result is
    // still returned.
    if (services.reloadHomeLists) {
        try {
            co_await inContext(context, services.reloadHomeLists());
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Home reload failed: ") + errorDetail(std::current_exception());
        }
    }
    co_return result;
}

} // namespace

QString importDuplicateStrategyText(ImportDuplicateStrategy strategy)
{
    // Without a default label, compilers can warn when a new enumerator is not handled here; the
    // empty string is for values outside the enumeration.
    switch (strategy) {
    case ImportDuplicateStrategy::skip:
        return QStringLiteral("ImportDuplicateStrategy.skip");
    case ImportDuplicateStrategy::overwrite:
        return QStringLiteral("ImportDuplicateStrategy.overwrite");
    case ImportDuplicateStrategy::append:
        return QStringLiteral("ImportDuplicateStrategy.append");
    }
    return QString();
}

// "/n/a.md" comes before "/n/B.md", though a plain comparison would put the capital first.
bool compareFilesByPath(const QString &a, const QString &b) { return a.toLower() < b.toLower(); }

// The run gets its own copy of m_services, so the importer itself may be destroyed while the
// future is pending.
QFuture<FolderImportResult> MarkdownImporter::importFolder(const QString &sourceFolder, const QString &notebookId,
                                                           ExchangeLog log, ImportDuplicateStrategy strategy) const
{
    return importFolderRun(m_services, sourceFolder, notebookId, std::move(log), strategy);
}
