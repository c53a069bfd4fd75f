#pragma once

#include "exchange/ExchangeServices.h"
#include "store/Records.h"

#include <QFuture>
#include <QString>
#include <QStringList>

struct ReimportResult
{
    QString text; // for the editor
    int copied = 0;
    QStringList missing; // link targets as written
};

// Reads a note's exported copy (export/<notebook>/<title>.md under the storage root) back, its
// linked files stored in the attachment store under the note's creation date.
class ExportedNoteReimporter
{
public:
    explicit ExportedNoteReimporter(ExchangeServices services) : m_services(std::move(services)) {}

    // Fails (through the future) with ReimportException when the storage root is not ready or no
    // exported copy is there.
    QFuture<ReimportResult> readExportedCopy(const Note &note) const;

private:
    ExchangeServices m_services;
};
