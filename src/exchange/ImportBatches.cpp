/*
 * The two batch steps of a folder import. checkImportBatch reads texts and checks their links;
 * stageImportBatch takes the prepared texts, stages their linked files and puts them in place with
 * one commit per batch. Each call starts at begin and returns in end where the next one starts, so
 * the caller loops until end reaches the list's size. A failing file does not stop its batch: it
 * becomes a problem line in the first step and an error on its own item in the second.
 */
#include "exchange/ImportBatches.h"

#include "exchange/StagedFiles.h"
#include "exchange/TextDecoding.h"
#include "store/AppException.h"
#include "text/links/LinkScanner.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

namespace {

// Whether a batch begun at clock with taken items has room for one more.
bool roomFor(const QElapsedTimer &clock, qsizetype taken, const ExchangeBatching &batching)
{
    // The first item is taken whatever the limits say; otherwise a zero budget would return end
    // equal to begin and the caller's loop would never advance. The clock is read between items
    // only, so one slow file can overrun the budget.
    return taken == 0 || (taken < batching.maxItems && clock.elapsed() < batching.budget.count());
}

} // namespace

CheckedBatch checkImportBatch(std::shared_ptr<const QList<ImportCandidate>> candidates, qsizetype begin,
                              std::shared_ptr<LinkedFileImporter> linked, ExchangeBatching batching)
{
    QElapsedTimer clock;
    clock.start();
    CheckedBatch batch;
    qsizetype i = begin;
    // i - begin counts unreadable files too, so they use up room in the batch like the others.
    for (; i < candidates->size() && roomFor(clock, i - begin, batching); ++i) {
        const ImportCandidate &candidate = candidates->at(i);
        const QString fileName = QFileInfo(candidate.file).fileName();
        QString text;
        QList<LinkReference> references;
        bool replaced = false;
        try {
            text = readTextFileAutoDetect(candidate.file, &replaced);
            references = findFileLinkReferences(text);
        } catch (...) {
            // The file is left out of prepared, so the second step never sees it; the loop still
            // moves past it.
            batch.problems.append(fileName + QStringLiteral(" 读取失败（编码无法识别）：")
                                  + errorMessage(std::current_exception()));
            continue;
        }
        if (replaced)
            batch.lines.append(fileName + QStringLiteral(" 既不是 UTF-8 也不是 GBK 文本，已按 UTF-8 导入，无法识别的字节显示为 �"));
        // A link that is outside or missing is only reported; the note itself is still prepared.
        for (const LinkReference &reference : references) {
            switch (linked->linkStatus(reference.decoded, candidate.file)) {
            case LinkedFileStatus::found:
                break;
            case LinkedFileStatus::outside:
                batch.lines.append(QStringLiteral("链接指向导入文件夹之外，未导入：") + reference.raw + QStringLiteral("（")
                                   + fileName + QStringLiteral("）"));
                break;
            case LinkedFileStatus::missing:
                batch.problems.append(fileName + QStringLiteral(" 里的链接「") + reference.raw + QStringLiteral("」不存在"));
                break;
            }
        }
        batch.prepared.append({candidate, std::move(text)});
    }
    // The first index not taken, not the number of prepared items, which is smaller when files
    // failed.
    batch.end = i;
    return batch;
}

StagedImportBatch stageImportBatch(std::shared_ptr<const QList<PreparedImport>> prepared, qsizetype begin,
                                   std::shared_ptr<LinkedFileImporter> linked, QString attachmentFolder,
                                   std::exception_ptr attachmentsUnavailable, ExchangeBatching batching)
{
    QElapsedTimer clock;
    clock.start();
    StagedImportBatch batch;
    StagedFiles staged;
    qsizetype i = begin;
    for (; i < prepared->size() && roomFor(clock, i - begin, batching); ++i) {
        const PreparedImport &item = prepared->at(i);
        // The item's place in this batch, not in the whole list: with begin 200, the item at 202
        // is owner 2. commit hands these numbers back with its failures.
        const int owner = int(batch.items.size());
        // Added before the work starts, so a failing item keeps its place and items[k] matches
        // prepared[begin + k]. The reference holds only until the next item is added.
        StagedImport &out = batch.items.emplace_back();
        try {
            out.mtime = QFileInfo(item.candidate.file).lastModified().toMSecsSinceEpoch();
            out.files = linked->stageLinkedFiles(QDateTime::fromMSecsSinceEpoch(out.mtime), item.text, item.candidate.file,
                                                 staged, owner, attachmentsUnavailable);
        } catch (...) {
            // Kept with the item, so the rest of the batch goes on.
            out.error = std::current_exception();
        }
    }
    batch.end = i;
    try {
        for (const StagedFiles::Failure &failure : staged.commit(attachmentFolder)) {
            const auto error = std::make_exception_ptr(StorageException(
                QStringLiteral("无法写入附件 ") + failure.path + QStringLiteral("：") + failure.error));
            // One file can have several owners, and each of them fails with it. An item that
            // already has an error keeps its first one.
            for (const int owner : failure.owners) {
                if (!batch.items[owner].error)
                    batch.items[owner].error = error;
            }
        }
    } catch (...) {
        // Nothing was put in place: every item that linked a file fails.
        const std::exception_ptr error = std::current_exception();
        // Items without linked files lose nothing by the failed commit and stay good.
        for (StagedImport &item : batch.items) {
            if (!item.error && !item.files.resources.isEmpty())
                item.error = error;
        }
    }
    return batch;
}
