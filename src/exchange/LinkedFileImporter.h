#pragma once

#include "exchange/ExchangeServices.h"
#include "exchange/MarkdownExporter.h"
#include "store/ImportedNotes.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// What a link target names, seen from the Markdown file's folder.
enum class LinkedFileStatus {
    found,    // a file that can be taken
    outside,  // a path leaving the folder (a root, "..", a link on disk leading out): never read
    missing,
};

struct LinkedFileImportResult
{
    QString text;        // with the links rewritten to the stored paths
    int copied = 0;
    QStringList missing; // link targets as written
};

// The linked files of one Markdown text staged for the attachment folder, and the rows they need.
struct StagedLinkedFiles
{
    LinkedFileImportResult result;
    QList<ImportedResource> resources;
};

// Finds the files a Markdown file links and copies them into the attachment store. Only files
// inside the Markdown file's folder, the attachment folder or the storage root are taken: a
// target with "..", a root, a drive letter, ":" or control characters is never followed.
// UI thread, but for the lookups and stageLinkedFiles, which any thread may call (one run at a
// time); linked files are read on the thread pool.
class LinkedFileImporter
{
public:
    LinkedFileImporter(StorageService &storage, DatabaseService &database, StorageRoots roots)
        : m_storage(storage), m_database(database), m_roots(std::move(roots))
    {
    }

    // Stores every linked file that is found (dated date) and rewrites the links to it. The
    // importer must outlive the future.
    QFuture<LinkedFileImportResult> importLinkedFiles(QDateTime date, QString text, QString markdownFile);
    // The same file work on the calling thread: each linked file found is read and staged under
    // its stored name (dated date) for staged's commit, and the links are rewritten; the rows
    // are left to the caller. Throws on a file that cannot be read or staged, and throws
    // unavailable (when set) instead of staging the first file.
    StagedLinkedFiles stageLinkedFiles(const QDateTime &date, const QString &text, const QString &markdownFile,
                                       StagedFiles &staged, int owner, const std::exception_ptr &unavailable = {});
    std::optional<QString> findLinkedFile(const QString &decodedTarget, const QString &folder);
    bool linkExists(const QString &decodedTarget, const QString &markdownFile);
    LinkedFileStatus linkStatus(const QString &decodedTarget, const QString &markdownFile);

private:
    StorageService &m_storage;
    DatabaseService &m_database;
    StorageRoots m_roots;
};

// Each occurrence whose trimmed target is a key of the map gets the mapped target in its place;
// footnote definitions are prose and stay as they are.
QString rewriteLinkTargets(const QString &text, const QHash<QString, QString> &newTargets);
