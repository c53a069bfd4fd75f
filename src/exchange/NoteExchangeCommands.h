#pragma once

#include "exchange/ExportedNoteReimporter.h"
#include "exchange/MarkdownExporter.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

// What the editor's export and read-back commands need of the editor page. UI thread only.
class NoteExchangeHost
{
public:
    virtual ~NoteExchangeHost() = default;

    // The object whose end ends a command that is under way (the editor page).
    virtual QObject *context() = 0;

    // Stores the note when it has unsaved changes (a new note gets its id); true when stored or unchanged.
    virtual QFuture<bool> saveNote() = 0;
    virtual std::optional<Note> currentNote() const = 0;
    virtual void flushPendingSnapshot() = 0;
    // Sets the editor text as one undo step, refreshes the outline, shows the editor pane and
    // focuses the editor field.
    virtual void replaceEditorText(const QString &text) = 0;
    virtual void showToast(const QString &title, const QString &message) = 0;
    // A dialog with scrollable text and the one button "确定"; false when there is no screen.
    virtual bool showMessageDialog(const QString &title, const QString &message) = 0;
};

QString noteExportMessage(const NoteExportResult &result);
QString reimportToastMessage(const ReimportResult &result);

// Saves the open note, then exports it; ExportException "笔记尚未就绪，无法导出" without a note.
QFuture<NoteExportResult> exportOpenNote(NoteExchangeHost &host, ExchangeServices services);
// The "导出" command: the dialog "导出完成", or the toast "导出失败".
QFuture<void> onEditorExportCommand(NoteExchangeHost &host, ExchangeServices services);
// The "导入" command: the exported copy replaces the editor text and the note is saved.
QFuture<void> importExportedCopyIntoEditor(NoteExchangeHost &host, ExchangeServices services);
