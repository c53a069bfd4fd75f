/*
 * Runs the editor's export and read-back commands against a NoteExchangeHost and words their
 * outcome for the user. Both commands are coroutines that save through the host before they rely
 * on the note, await through the host's context, and turn exceptions into toasts. The host is held
 * by reference, so it must stay alive while a command is under way.
 */
#include "exchange/NoteExchangeCommands.h"

#include "core/Async.h"
#include "exchange/ExchangeExceptions.h"

QString noteExportMessage(const NoteExportResult &result)
{
    QString message = QStringLiteral("已导出到：\n") + result.filePath + QStringLiteral("\n\n附件/图片：")
        + QString::number(result.copied) + QStringLiteral(" 个\n");
    if (!result.missing.isEmpty()) {
        message += QStringLiteral("\n以下 ") + QString::number(result.missing.size())
            + QStringLiteral(" 个引用文件缺失，未导出：\n");
        for (const QString &target : result.missing)
            message += QStringLiteral("• ") + target + u'\n';
    }
    return message;
}

QString reimportToastMessage(const ReimportResult &result)
{
    QString message = QStringLiteral("已导入 ") + QString::number(result.copied) + QStringLiteral(" 个附件");
    if (!result.missing.isEmpty()) {
        message += u'\n' + QString::number(result.missing.size()) + QStringLiteral(" 个链接文件缺失：")
            + result.missing.join(QStringLiteral("、"));
    }
    return message;
}

// The save is awaited before the note is fetched, so the export gets the note as it stands after
// saving. Errors pass to the caller.
QFuture<NoteExportResult> exportOpenNote(NoteExchangeHost &host, ExchangeServices services)
{
    QObject *context = host.context();
    co_await inContext(context, host.saveNote());
    const std::optional<Note> note = host.currentNote();
    if (!note)
        throw ExportException(QStringLiteral("笔记尚未就绪，无法导出"));
    co_return co_await inContext(context, MarkdownExporter(services).exportNote(*note));
}

QFuture<void> onEditorExportCommand(NoteExchangeHost &host, ExchangeServices services)
{
    try {
        const NoteExportResult result = co_await inContext(host.context(), exportOpenNote(host, services));
        host.showMessageDialog(QStringLiteral("导出完成"), noteExportMessage(result));
    } catch (...) {
        host.showToast(QStringLiteral("导出失败"), errorMessage(std::current_exception()));
    }
}

QFuture<void> importExportedCopyIntoEditor(NoteExchangeHost &host, ExchangeServices services)
{
    QObject *context = host.context();
    try {
        std::optional<Note> note = host.currentNote();
        // A new note is stored first, so that it has an id and its exported copy a name.
        if (!note || note->id.isEmpty())
            co_await inContext(context, host.saveNote());
        host.flushPendingSnapshot();
        // Fetched again because the copy from above predates the save and the flush, and may lack
        // the id.
        note = host.currentNote();
        // Still no id after the save: the command ends without a message.
        if (!note || note->id.isEmpty())
            co_return;
        const ReimportResult result = co_await inContext(context, ExportedNoteReimporter(services).readExportedCopy(*note));
        // Reached only after the copy was read in full, so a failed read leaves the editor text
        // alone.
        host.replaceEditorText(result.text);
        co_await inContext(context, host.saveNote());
        host.showToast(QStringLiteral("导入完成"), reimportToastMessage(result));
    } catch (const ReimportException &e) {
        host.showToast(QStringLiteral("未找到导出文件"), e.message());
    } catch (...) {
        host.showToast(QStringLiteral("导入失败"), errorMessage(std::current_exception()));
    }
}
