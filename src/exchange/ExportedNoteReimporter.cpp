/*
 * Finds the exported copy of a note, reads its text on the thread pool and then brings in the
 * files it links to. The steps run in order inside one coroutine, and an exception in any of them
 * reaches the caller through the future. Nothing is written back to the note here: the caller gets
 * the new text, the number of copied files and the missing links.
 */
#include "exchange/ExportedNoteReimporter.h"

#include "core/Async.h"
#include "core/Os.h"
#include "core/StorageService.h"
#include "exchange/ExchangeExceptions.h"
#include "exchange/LinkedFileImporter.h"
#include "exchange/MarkdownExporter.h"
#include "exchange/TextDecoding.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString readExportedText(const QString &path)
{
    return readTextFileAutoDetect(path);
}

// Services and note are copies held by the coroutine, so the reimporter and the caller's note may
// go before the future finishes.
QFuture<ReimportResult> readExportedCopyRun(ExchangeServices services, Note note)
{
    StorageService &storage = *services.storage;
    if (currentOs() == Os::Android)
        storage.ensureStoragePermission();
    const StorageRoots roots = StorageRoots::of(storage);
    if (!roots.currentBase || roots.currentBase->isEmpty())
        throw ReimportException(QStringLiteral("存储目录未就绪"));
    const QList<Notebook> notebooks = services.notebooks ? services.notebooks() : QList<Notebook>();
    // Both names come from the exporter's own functions, so the lookup follows the naming rules of
    // the export.
    const QString folderName = exportNotebookFolderName(note, notebooks);
    const QString fileName = exportNoteFileName(note);
    const QString path = joinPath(joinPath(joinPath(*roots.currentBase, QStringLiteral("export")), folderName), fileName);
    if (!QFileInfo(path).isFile())
        throw ReimportException(QStringLiteral("未找到导出文件：export/") + folderName + u'/' + fileName);
    const QString text = co_await inContext(exchangeContext(), QtConcurrent::run(readExportedText, path));
    // Lives in the coroutine's frame and so outlasts the await below.
    LinkedFileImporter linked(storage, *services.database, roots);
    const LinkedFileImportResult files = co_await inContext(
        exchangeContext(), linked.importLinkedFiles(QDateTime::fromMSecsSinceEpoch(note.createdAt), text, path));
    co_return ReimportResult{files.text, files.copied, files.missing};
}

} // namespace

QFuture<ReimportResult> ExportedNoteReimporter::readExportedCopy(const Note &note) const
{
    return readExportedCopyRun(m_services, note);
}
