#pragma once

#include "exchange/ExchangeServices.h"
#include "exchange/LinkedFileImporter.h"
#include "exchange/MarkdownImporter.h"
#include "store/ImportedNotes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

// The pool side of a folder import: the check and the file work of the writes, one batch of
// items per call (ExchangeBatching), from begin on.

// What the check of a batch found: the log lines in order, the problems, the items that passed.
struct CheckedBatch
{
    qsizetype end = 0; // the first candidate after the batch
    QStringList lines;
    QStringList problems;
    QList<PreparedImport> prepared;
};

// Reads and decodes each candidate and checks its links.
CheckedBatch checkImportBatch(std::shared_ptr<const QList<ImportCandidate>> candidates, qsizetype begin,
                              std::shared_ptr<LinkedFileImporter> linked, ExchangeBatching batching);

// An item's file work: its modification time, its linked files in the attachment folder and its
// text with the links rewritten; or the error that stopped it (nothing of it is then written).
struct StagedImport
{
    qint64 mtime = 0;
    StagedLinkedFiles files;
    std::exception_ptr error;
};

struct StagedImportBatch
{
    qsizetype end = 0;
    QList<StagedImport> items;
};

// Stages the linked files of each item and puts them in place together (one sync, the renames,
// the folders' syncs), so that they are on disk before a note that links them is committed.
// attachmentsUnavailable, when set, fails every item that links a file.
StagedImportBatch stageImportBatch(std::shared_ptr<const QList<PreparedImport>> prepared, qsizetype begin,
                                   std::shared_ptr<LinkedFileImporter> linked, QString attachmentFolder,
                                   std::exception_ptr attachmentsUnavailable, ExchangeBatching batching);
