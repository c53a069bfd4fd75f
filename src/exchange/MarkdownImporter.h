#pragma once

#include "exchange/ExchangeServices.h"
#include "store/Records.h"

#include <QFuture>
#include <QString>

#include <optional>

enum class ImportDuplicateStrategy { skip, overwrite, append };

// "ImportDuplicateStrategy.skip" and so on.
QString importDuplicateStrategyText(ImportDuplicateStrategy strategy);

struct FolderImportResult
{
    int created = 0;
    int attachments = 0;
    int skipped = 0;
    int overwritten = 0;
    int appended = 0;
    int failed = 0;

    bool operator==(const FolderImportResult &) const = default;
};

// A file chosen for import and the note of the same title in the target notebook.
struct ImportCandidate
{
    QString file;
    QString title;
    std::optional<Note> existing;
};

// A candidate that passed the check, with its decoded text.
struct PreparedImport
{
    ImportCandidate candidate;
    QString text;
};

// Import of the Markdown files of one folder (not its sub-folders) into a notebook: titles, then
// a check that reads every file and finds every linked file, and only then the writes. Call on
// the UI thread; the files are checked and staged on the thread pool and the notes written by the
// store a batch at a time (services().batching), each batch's lines coming once it is committed.
class MarkdownImporter
{
public:
    explicit MarkdownImporter(ExchangeServices services) : m_services(std::move(services)) {}

    // Fails (through the future) with ImportException for a missing folder, a folder without
    // Markdown files, or any unreadable file or missing link; nothing is written then.
    QFuture<FolderImportResult> importFolder(const QString &sourceFolder, const QString &notebookId,
                                             ExchangeLog log, ImportDuplicateStrategy strategy) const;

    const ExchangeServices &services() const { return m_services; }

private:
    ExchangeServices m_services;
};

// The order of the import files: lower-cased full paths compared as text.
bool compareFilesByPath(const QString &a, const QString &b);
