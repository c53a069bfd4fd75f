#include "exchange/LinkedFileImporter.h"

#include "core/Async.h"
#include "core/StorageService.h"
#include "core/TextUtils.h"
#include "text/links/LinkScanner.h"
#include "exchange/ExchangeExceptions.h"
#include "exchange/ExchangePaths.h"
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
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw ImportException(QStringLiteral("无法读取 ") + path + QStringLiteral("：") + in.errorString());
    return bytes;
}

} // namespace

std::optional<QString> LinkedFileImporter::findLinkedFile(const QString &decodedTarget, const QString &folder)
{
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

QFuture<LinkedFileImportResult> LinkedFileImporter::importLinkedFiles(QDateTime date, QString text,
                                                                      QString markdownFile)
{
    const QString folder = folderOf(markdownFile);
    LinkedFileImportResult result;
    QHash<QString, QString> newTargets;
    for (const LinkReference &reference : findLinkReferences(text)) {
        if (newTargets.contains(reference.raw))
            continue;
        const std::optional<QString> file = findLinkedFile(reference.decoded, folder);
        if (!file) {
            result.missing.append(reference.raw);
            continue;
        }
        const QByteArray bytes = co_await inContext(exchangeContext(), QtConcurrent::run(readLinkedFile, *file));
        const QFileInfo info(*file);
        const QString stored = m_storage.storeAttachmentBytes(bytes, info.suffix(), date);
        co_await inContext(exchangeContext(), m_database.upsertResource(stored, bytes.size(), info.fileName()));
        newTargets.insert(reference.raw, stored);
        ++result.copied;
    }
    result.text = normalizeLineEndings(rewriteLinkTargets(text, newTargets));
    co_return result;
}

QString rewriteLinkTargets(const QString &text, const QHash<QString, QString> &newTargets)
{
    QString out;
    qsizetype p = 0;
    for (const LinkOccurrence &occurrence : findLinkOccurrences(text)) {
        if (occurrence.start < p)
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
