#pragma once

#include "exchange/MarkdownExporter.h"
#include "exchange/MarkdownImporter.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DirectoryPicker;

// The settings section a run reports to. Every call is made on the UI thread; once owner (when
// given) is gone, the run's further lines and its end are dropped.
struct ExchangeRunPanel
{
    QPointer<QObject> owner;
    std::function<void()> startRun;                 // busy on, log lines and log text cleared
    std::function<void(const QString &)> appendLog; // the section drops lines while not shown
    std::function<bool()> isShown;                  // none: shown
    std::function<void()> finishRun;                // busy off
};

QString exportSummaryLine(const NotebookExportResult &result);
QString importSummaryLine(const FolderImportResult &result);

// The start commands of the export and import sections. Nothing happens when the notebook or
// the folder is missing. The future finishes after the run's last line.
QFuture<void> runNotebookExport(const MarkdownExporter &exporter, ExchangeRunPanel panel,
                                const std::optional<QString> &notebookId, const std::optional<QString> &targetFolder);
QFuture<void> runFolderImport(const MarkdownImporter &importer, ExchangeRunPanel panel,
                              const std::optional<QString> &notebookId, const std::optional<QString> &sourceFolder,
                              ImportDuplicateStrategy strategy = ImportDuplicateStrategy::skip);

// The folder choices: a picked folder goes to setChosenFolder; no choice shows a toast on iOS.
using ExchangeToast = std::function<void(const QString &title, const QString &message)>;
void pickExportTargetFolder(DirectoryPicker &picker, const std::function<void(const QString &)> &setChosenFolder,
                            const ExchangeToast &toast);
void pickImportSourceFolder(DirectoryPicker &picker, const std::function<void(const QString &)> &setChosenFolder,
                            const ExchangeToast &toast);
