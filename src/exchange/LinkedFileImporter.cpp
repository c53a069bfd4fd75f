/*
 * Turns the file links of a Markdown text being imported into stored attachments. A link target is
 * first resolved to an existing file; the file is then read, staged under a name made from its
 * bytes, suffix and date, and entered in a map from old target to new link, with which the text is
 * rewritten at the end. The asynchronous import does this and the commit on a pool thread and
 * writes the database rows afterwards, so that a row is not added before its file is in place.
 */
#include "exchange/LinkedFileImporter.h"

#include "core/Async.h"
#include "core/AttachmentNaming.h"
#include "core/PlatformPaths.h"
#include "core/RealPathConfinement.h"
#include "core/StorageService.h"
#include "core/TextUtils.h"
#include "text/links/LinkScanner.h"
#include "exchange/ExchangeExceptions.h"
#include "exchange/ExchangePaths.h"
#include "exchange/StagedFiles.h"
#include "store/DatabaseService.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString folderOf(const QString &markdownFile) { return QFileInfo(normalizePath(markdownFile)).path(); }

QByteArray readLinkedFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw ImportException(QStringLiteral("无法读取 ") + path + QStringLiteral("：") + in.errorString());
    // readAll returns whatever it got, so only error() tells a read cut short from a short or
    // empty file.
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw ImportException(QStringLiteral("无法读取 ") + path + QStringLiteral("：") + in.errorString());
    return bytes;
}

} // namespace

std::optional<QString> LinkedFileImporter::findLinkedFile(const QString &decodedTarget, const QString &folder)
{
    // The places are searched in turn, with all spellings of the target tried in one place before
    // the next. A file beside the Markdown file therefore wins over a stored attachment, and that
    // over a file under the storage root.
    const QStringList candidates = linkTargetCandidates(decodedTarget);
    for (const QString &candidate : candidates) {
        if (std::optional<QString> file = confinedExistingFile(folder, candidate))
            return file;
    }
    for (const QString &candidate : candidates) {
        if (!candidate.startsWith(QLatin1String("attachment/")))
            continue;
        const std::optional<QString> file = m_storage.attachmentFileForLink(candidate);
        if (file && QFileInfo(*file).isFile())
            return file;
    }
    // Without a base there is no folder to confine the lookup to, so this place is skipped.
    if (m_roots.currentBase && !m_roots.currentBase->isEmpty()) {
        for (const QString &candidate : candidates) {
            if (std::optional<QString> file = confinedExistingFile(*m_roots.currentBase, candidate))
                return file;
        }
    }
    return std::nullopt;
}

bool LinkedFileImporter::linkExists(const QString &decodedTarget, const QString &markdownFile)
{
    return findLinkedFile(decodedTarget, folderOf(markdownFile)).has_value();
}

LinkedFileStatus LinkedFileImporter::linkStatus(const QString &decodedTarget, const QString &markdownFile)
{
    const QString folder = folderOf(markdownFile);
    if (findLinkedFile(decodedTarget, folder))
        return LinkedFileStatus::found;
    // Only the reason for the failed lookup is sought from here on: one spelling that leads out is
    // enough for "outside", even if the others are merely missing.
    for (const QString &candidate : linkTargetCandidates(decodedTarget)) {
        if (linkLeavesFolder(candidate))
            return LinkedFileStatus::outside;
        // Inside by its text, but a linked folder or file on the way may lead out.
        const std::optional<QString> path = resolveCandidatePath(folder, candidate);
        if (path && isInsideFolder(*path, folder) && !staysInsideRealFolder(*path, folder))
            return LinkedFileStatus::outside;
    }
    return LinkedFileStatus::missing;
}

StagedLinkedFiles LinkedFileImporter::stageLinkedFiles(const QDateTime &date, const QString &text,
                                                       const QString &markdownFile, StagedFiles &staged, int owner,
                                                       const std::exception_ptr &unavailable)
{
    const QString folder = folderOf(markdownFile);
    StagedLinkedFiles out;
    // Keyed by the target as written, because the rewrite looks it up by that text. Only staged
    // files enter the map, so a missing link keeps its target.
    QHash<QString, QString> newTargets;
    for (const LinkReference &reference : findFileLinkReferences(text)) {
        if (newTargets.contains(reference.raw))
            continue;
        const std::optional<QString> file = findLinkedFile(reference.decoded, folder);
        if (!file) {
            out.result.missing.append(reference.raw);
            continue;
        }
        // Thrown only once a file has been found: a text with no links, or with missing ones only,
        // still goes through when the attachment folder is unavailable.
        if (unavailable)
            std::rethrow_exception(unavailable);
        const QByteArray bytes = readLinkedFile(*file);
        const QFileInfo info(*file);
        const QString link = attachmentLinkPath(bytes, info.suffix(), date);
        const std::optional<QString> stored = m_storage.attachmentFileForLink(link);
        if (!stored)
            throw StorageException(QStringLiteral("附件路径无效：") + link);
        try {
            makeDirectories(m_storage.attachmentDirFor(date));
        } catch (const std::exception &e) {
            throw StorageException(QStringLiteral("无法写入附件 ") + *stored + QStringLiteral("：") + storageErrorText(e));
        }
        staged.write(*stored, bytes, owner);
        out.resources.append({link, bytes.size(), info.fileName()});
        newTargets.insert(reference.raw, link);
        // Counts targets, not files: two spellings that lead to the same file are staged under the
        // same link and count as 2.
        ++out.result.copied;
    }
    // The rewrite runs on the text as it was scanned, and the line endings are normalized after
    // it.
    out.result.text = normalizeLineEndings(rewriteLinkTargets(text, newTargets));
    return out;
}

namespace {

// Pool thread: the linked files staged and put in place together.
StagedLinkedFiles storeLinkedFiles(LinkedFileImporter linked, QString attachmentFolder, QDateTime date, QString text,
                                   QString markdownFile)
{
    // There is one text here, so owner 0 serves for all files and any failed file fails the whole
    // import; the first failure is the one reported.
    StagedFiles staged;
    StagedLinkedFiles files = linked.stageLinkedFiles(date, text, markdownFile, staged, 0);
    const QList<StagedFiles::Failure> failures = staged.commit(attachmentFolder);
    if (!failures.isEmpty())
        throw StorageException(QStringLiteral("无法写入附件 ") + failures.front().path + QStringLiteral("：")
                               + failures.front().error);
    return files;
}

} // namespace

QFuture<LinkedFileImportResult> LinkedFileImporter::importLinkedFiles(QDateTime date, QString text,
                                                                      QString markdownFile)
{
    QObject *context = exchangeContext();
    // Must come before the pool task starts, since that task writes to the attachment folder. A
    // text without file links prepares nothing.
    if (!findFileLinkReferences(text).isEmpty())
        m_storage.prepareAttachmentWrites();
    // The task works on a copy of the importer, but the copy refers to the same storage and
    // database services, which must outlive the task.
    QFuture<StagedLinkedFiles> storing =
        QtConcurrent::run(storeLinkedFiles, *this, m_storage.attachmentDirectory(), date, text, markdownFile);
    const StagedLinkedFiles files = co_await inContext(context, std::move(storing));
    if (!files.resources.isEmpty()) {
        // A single entry that carries resources and no note content: here only the attachment rows
        // are wanted.
        QList<ImportedNote> rows(1);
        rows.first().resources = files.resources;
        const QList<ImportedNoteResult> written = co_await inContext(context, m_database.writeImportedNotes(rows));
        // value(0) yields a default result for an empty list, where at(0) would assert.
        if (written.value(0).error)
            std::rethrow_exception(written.value(0).error);
    }
    co_return files.result;
}

QString rewriteLinkTargets(const QString &text, const QHash<QString, QString> &newTargets)
{
    // p is the end of the source text already dealt with. For "[a](x.png) b" with x.png mapped,
    // the occurrence spans 4 to 9: "[a](" is copied, the new target appended, p becomes 9, and the
    // last append adds ") b".
    QString out;
    qsizetype p = 0;
    for (const LinkOccurrence &occurrence : findLinkOccurrences(text)) {
        // An occurrence that starts before p overlaps one already replaced; taking it would copy
        // from a negative length and repeat text.
        if (occurrence.start < p || occurrence.footnote)
            continue;
        const auto it = newTargets.constFind(occurrence.target.trimmed());
        if (it == newTargets.constEnd())
            continue;
        out.append(QStringView(text).mid(p, occurrence.start - p));
        out.append(*it);
        p = occurrence.end;
    }
    out.append(QStringView(text).mid(p));
    return out;
}
