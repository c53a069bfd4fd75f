#include "exchange/MarkdownImporter.h"

#include "core/Os.h"
#include "core/StorageService.h"
#include "core/TextUtils.h"
#include "editor/links/LinkScanner.h"
#include "exchange/ExchangeExceptions.h"
#include "exchange/LinkedFileImporter.h"
#include "exchange/TextDecoding.h"
#include "store/DatabaseService.h"
#include "store/NoteRepository.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace ExchangeThreads;

namespace {

QString titleOf(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.left(dot) : name;
}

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

FolderImportResult importFolderNow(const ExchangeServices &services, const QString &sourceFolder,
                                   const QString &notebookId, const ExchangeLog &log,
                                   ImportDuplicateStrategy strategy)
{
    StorageService &storage = *services.storage;
    DatabaseService &database = *services.database;
    if (currentOs() == Os::Android)
        onUiThread([&]() { storage.ensureStoragePermission(); });
    if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir())
        throw ImportException(QStringLiteral("目录不存在：") + sourceFolder);
    const QStringList files = markdownFilesIn(sourceFolder);
    if (files.isEmpty())
        throw ImportException(QStringLiteral("目录下没有 Markdown 文件：") + sourceFolder);
    writeLog(log, QStringLiteral("找到 ") + count(files.size()) + QStringLiteral(" 个 Markdown 文件"));

    FolderImportResult result;
    QList<ImportCandidate> candidates;
    for (const QString &file : files) {
        const QString title = titleOf(file);
        std::optional<Note> existing = awaitFuture(database.run(
            [notebookId, title](SQLite::Database &db) { return NoteRepository(db).findNoteByTitle(notebookId, title); }));
        if (!existing || existing->id.isEmpty()) {
            candidates.append({file, title, std::nullopt});
        } else if (strategy == ImportDuplicateStrategy::skip) {
            writeLog(log, QStringLiteral("跳过「") + title + QStringLiteral("」：目标笔记本已存在同名笔记"));
            ++result.skipped;
        } else {
            writeLog(log, QStringLiteral("将") + (strategy == ImportDuplicateStrategy::append ? QStringLiteral("追加") : QStringLiteral("覆盖"))
                              + QStringLiteral("「") + title + QStringLiteral("」：目标笔记本已存在同名笔记"));
            candidates.append({file, title, existing});
        }
    }
    if (candidates.isEmpty()) {
        writeLog(log, QStringLiteral("没有需要导入的新笔记（共跳过 ") + count(result.skipped) + QStringLiteral(" 篇）"));
        return result;
    }

    const StorageRoots roots = onUiThread([&]() { return StorageRoots::of(storage); });
    LinkedFileImporter linked(storage, database, roots);

    writeLog(log, QStringLiteral("开始校验 ") + count(candidates.size()) + QStringLiteral(" 篇待导入笔记的链接..."));
    QStringList problems;
    QList<PreparedImport> prepared;
    for (const ImportCandidate &candidate : candidates) {
        const QString fileName = QFileInfo(candidate.file).fileName();
        QString text;
        try {
            text = readTextFileAutoDetect(candidate.file);
        } catch (const std::exception &error) {
            problems.append(fileName + QStringLiteral(" 读取失败（编码无法识别）：") + exchangeErrorText(error));
            continue;
        }
        for (const LinkReference &reference : findLinkReferences(text)) {
            if (!linked.linkExists(reference.decoded, candidate.file))
                problems.append(fileName + QStringLiteral(" 里的链接「") + reference.raw + QStringLiteral("」不存在"));
        }
        prepared.append({candidate, text});
    }
    if (!problems.isEmpty()) {
        for (const QString &problem : problems)
            writeLog(log, QStringLiteral("链接缺失：") + problem);
        throw ImportException(QStringLiteral("链接校验失败，共 ") + count(problems.size())
                              + QStringLiteral(" 处链接缺失，已中止导入"));
    }
    writeLog(log, QStringLiteral("链接校验通过，开始导入..."));

    for (const PreparedImport &item : prepared) {
        const QString &title = item.candidate.title;
        try {
            const qint64 mtime = QFileInfo(item.candidate.file).lastModified().toMSecsSinceEpoch();
            const LinkedFileImportResult files =
                linked.importLinkedFiles(QDateTime::fromMSecsSinceEpoch(mtime), item.text, item.candidate.file);
            result.attachments += files.copied;
            const QString copied = QStringLiteral("（") + count(files.copied) + QStringLiteral(" 个附件）");
            if (!item.candidate.existing) {
                Note note;
                note.title = title;
                note.content = files.text;
                note.notebookId = notebookId;
                note.createdAt = mtime;
                note.updatedAt = mtime;
                awaitFuture(database.createNote(note));
                writeLog(log, QStringLiteral("已导入「") + title + QStringLiteral("」") + copied);
                ++result.created;
                continue;
            }
            // The stored note as it is now: an earlier file of this run may have changed it.
            const std::optional<Note> current = awaitFuture(database.getNote(item.candidate.existing->id));
            if (!current)
                throw ImportException(QStringLiteral("同名笔记已不存在"));
            const bool append = strategy == ImportDuplicateStrategy::append;
            const QString content =
                append ? normalizeLineEndings(current->content + QStringLiteral("\n\n") + files.text) : files.text;
            if (!awaitFuture(database.updateNote(current->copyWith({.content = content, .updatedAt = mtime}))))
                throw ImportException(QStringLiteral("同名笔记已不存在"));
            if (append) {
                writeLog(log, QStringLiteral("已追加到「") + title + QStringLiteral("」") + copied);
                ++result.appended;
            } else {
                writeLog(log, QStringLiteral("已覆盖「") + title + QStringLiteral("」") + copied);
                ++result.overwritten;
            }
        } catch (const std::exception &error) {
            writeLog(log, QStringLiteral("导入「") + title + QStringLiteral("」失败：") + exchangeErrorText(error));
            ++result.failed;
        }
    }

    if (services.reloadHomeLists) {
        try {
            awaitFuture(onUiThread([&]() { return services.reloadHomeLists(); }));
        } catch (const std::exception &error) {
            qWarning().noquote() << QStringLiteral("Home reload failed: ") + exchangeErrorText(error);
        }
    }
    return result;
}

} // namespace

QString importDuplicateStrategyText(ImportDuplicateStrategy strategy)
{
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

bool compareFilesByPath(const QString &a, const QString &b) { return a.toLower() < b.toLower(); }

QFuture<FolderImportResult> MarkdownImporter::importFolder(const QString &sourceFolder, const QString &notebookId,
                                                           ExchangeLog log, ImportDuplicateStrategy strategy) const
{
    return runInBackground([services = m_services, sourceFolder, notebookId, log = std::move(log), strategy]() {
        return importFolderNow(services, sourceFolder, notebookId, log, strategy);
    });
}
