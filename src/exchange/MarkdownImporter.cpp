#include "exchange/MarkdownImporter.h"

#include "core/Async.h"
#include "core/Os.h"
#include "core/StorageService.h"
#include "core/TextUtils.h"
#include "text/links/LinkScanner.h"
#include "exchange/ExchangeExceptions.h"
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

// A candidate file read and decoded on the pool, with the links it holds; or why it could not be.
struct ReadCandidate
{
    QString text;
    QList<LinkReference> references;
    std::exception_ptr error;
};

QList<ReadCandidate> readCandidates(const QStringList &files)
{
    QList<ReadCandidate> read;
    for (const QString &file : files) {
        ReadCandidate one;
        try {
            one.text = readTextFileAutoDetect(file);
            one.references = findLinkReferences(one.text);
        } catch (...) {
            one.error = std::current_exception();
        }
        read.append(std::move(one));
    }
    return read;
}

QFuture<FolderImportResult> importFolderRun(ExchangeServices services, QString sourceFolder, QString notebookId,
                                            ExchangeLog log, ImportDuplicateStrategy strategy)
{
    QObject *context = exchangeContext();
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
    if (candidates.isEmpty()) {
        writeLog(log, QStringLiteral("没有需要导入的新笔记（共跳过 ") + count(result.skipped) + QStringLiteral(" 篇）"));
        co_return result;
    }

    const StorageRoots roots = StorageRoots::of(storage);
    LinkedFileImporter linked(storage, database, roots);

    writeLog(log, QStringLiteral("开始校验 ") + count(candidates.size()) + QStringLiteral(" 篇待导入笔记的链接..."));
    QStringList candidateFiles;
    for (const ImportCandidate &candidate : candidates)
        candidateFiles.append(candidate.file);
    const QList<ReadCandidate> read = co_await inContext(context, QtConcurrent::run(readCandidates, candidateFiles));
    QStringList problems;
    QList<PreparedImport> prepared;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const ImportCandidate &candidate = candidates.at(i);
        const QString fileName = QFileInfo(candidate.file).fileName();
        if (read.at(i).error) {
            problems.append(fileName + QStringLiteral(" 读取失败（编码无法识别）：") + errorMessage(read.at(i).error));
            continue;
        }
        for (const LinkReference &reference : read.at(i).references) {
            if (!linked.linkExists(reference.decoded, candidate.file))
                problems.append(fileName + QStringLiteral(" 里的链接「") + reference.raw + QStringLiteral("」不存在"));
        }
        prepared.append({candidate, read.at(i).text});
    }
    if (!problems.isEmpty()) {
        for (const QString &problem : problems)
            writeLog(log, QStringLiteral("链接缺失：") + problem);
        throw ImportException(QStringLiteral("链接校验失败，共 ") + count(problems.size())
                              + QStringLiteral(" 处链接缺失，已中止导入"));
    }
    writeLog(log, QStringLiteral("链接校验通过，开始导入..."));

    for (const PreparedImport &item : prepared) {
        const QString title = item.candidate.title;
        try {
            const qint64 mtime = QFileInfo(item.candidate.file).lastModified().toMSecsSinceEpoch();
            const LinkedFileImportResult linkedFiles = co_await inContext(
                context, linked.importLinkedFiles(QDateTime::fromMSecsSinceEpoch(mtime), item.text, item.candidate.file));
            result.attachments += linkedFiles.copied;
            const QString copied = QStringLiteral("（") + count(linkedFiles.copied) + QStringLiteral(" 个附件）");
            if (!item.candidate.existing) {
                Note note;
                note.title = title;
                note.content = linkedFiles.text;
                note.notebookId = notebookId;
                note.createdAt = mtime;
                note.updatedAt = mtime;
                co_await inContext(context, database.createNote(note));
                writeLog(log, QStringLiteral("已导入「") + title + QStringLiteral("」") + copied);
                ++result.created;
                continue;
            }
            // The stored note as it is now: an earlier file of this run may have changed it.
            const std::optional<Note> current = co_await inContext(context, database.getNote(item.candidate.existing->id));
            if (!current)
                throw ImportException(QStringLiteral("同名笔记已不存在"));
            const bool append = strategy == ImportDuplicateStrategy::append;
            const QString content = append
                ? normalizeLineEndings(current->content + QStringLiteral("\n\n") + linkedFiles.text)
                : linkedFiles.text;
            QFuture<bool> update = database.updateNote(current->copyWith({.content = content, .updatedAt = mtime}));
            const bool updated = co_await inContext(context, std::move(update));
            if (!updated)
                throw ImportException(QStringLiteral("同名笔记已不存在"));
            if (append) {
                writeLog(log, QStringLiteral("已追加到「") + title + QStringLiteral("」") + copied);
                ++result.appended;
            } else {
                writeLog(log, QStringLiteral("已覆盖「") + title + QStringLiteral("」") + copied);
                ++result.overwritten;
            }
        } catch (...) {
            writeLog(log, QStringLiteral("导入「") + title + QStringLiteral("」失败：") + errorMessage(std::current_exception()));
            ++result.failed;
        }
    }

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
    return importFolderRun(m_services, sourceFolder, notebookId, std::move(log), strategy);
}
