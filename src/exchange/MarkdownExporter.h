#pragma once

#include "exchange/ExchangeServices.h"
#include "store/Records.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

class StagedFiles;

struct NotebookExportResult
{
    int exported = 0;    // new files written
    int appended = 0;    // notes appended to a file that already existed
    int failed = 0;      // notes not exported
    int attachments = 0; // linked files copied

    bool operator==(const NotebookExportResult &) const = default;
};

struct NoteExportResult
{
    QString filePath;
    int copied = 0;
    QStringList missing; // link targets as written
};

// Where linked files are looked for: the storage root in use (none before it was prepared) and
// the configured one.
struct StorageRoots
{
    std::optional<QString> currentBase;
    QString configuredBase;

    QString root() const { return currentBase ? *currentBase : configuredBase; }
    static StorageRoots of(StorageService &storage);
};

// Export of a notebook into a folder (a sub-folder named after the notebook, one Markdown file
// per note, linked files copied beside them) and of one note into "export" under the storage
// root. Call on the UI thread; the notes are read by the store and their files written on the
// thread pool a batch at a time (services().batching), and the result comes through the future.
class MarkdownExporter
{
public:
    explicit MarkdownExporter(ExchangeServices services) : m_services(std::move(services)) {}

    // Throws (through the future) ExportException when the target folder or the notebook is
    // missing; a note that fails is logged and counted, and the run goes on.
    QFuture<NotebookExportResult> exportNotebook(const QString &notebookId, ExchangeLog log,
                                                 const QString &targetFolder) const;
    // Writes export/<notebook>/<title>.md under the storage root, replacing an earlier export.
    QFuture<NoteExportResult> exportNote(const Note &note) const;

    const ExchangeServices &services() const { return m_services; }

private:
    ExchangeServices m_services;
};

// The folder "export/<notebook folder>" for a note and its file name (with ".md").
QString exportNotebookFolderName(const Note &note, const QList<Notebook> &notebooks);
QString exportNoteFileName(const Note &note);

// Any thread. The linked file for a decoded target: under the attachment folder, then resolved
// against the Markdown file's folder (taken only inside confineFolder, the folder the export
// writes into), then under the storage root in use (taken only inside it). Links are followed
// when their real location is checked.
std::optional<QString> findAttachmentSource(StorageService &storage, const StorageRoots &roots,
                                            const QString &decodedTarget, const QString &markdownFile,
                                            const QString &confineFolder);
// Stages a copy of the file to exportFolder/safeRelativePath(target) unless it is already that
// file, with the source's modification time. Throws on a failed copy.
void copyAttachment(const QString &source, const QString &exportFolder, const QString &decodedTarget,
                    StagedFiles &staged, int owner);
