/*
 * Starts an export or import run and reports it to a settings section. Both start commands take
 * the same path: check the choices, wrap the panel in a shared PanelLink, clear the section, log
 * two heading lines, start the run and hand its future to finishRun. That coroutine awaits the
 * result, writes one closing line and switches busy off. The panel's functions are called through
 * PanelLink alone, so a section closed during a run is not called again. The folder choices share
 * pickFolder and differ only in their iOS hint.
 */
#include "exchange/ExchangeRunners.h"

#include "core/Async.h"
#include "core/DirectoryPicker.h"
#include "core/Os.h"
#include "exchange/ExchangeExceptions.h"

#include <QDebug>

#include <memory>

namespace {

// The panel as seen by one run: calls are dropped once its owner is gone.
class PanelLink
{
public:
    // Whether an owner was given is noted now, because a QPointer reads null both when it was
    // never set and when its object is gone. Without the flag, a panel without an owner would look
    // like a closed one.
    explicit PanelLink(ExchangeRunPanel panel) : m_panel(std::move(panel)), m_guarded(!m_panel.owner.isNull()) {}

    bool alive() const { return !m_guarded || !m_panel.owner.isNull(); }
    // alive() is asked first, so isShown is not called on behalf of an owner that is gone.
    bool shown() const { return alive() && (!m_panel.isShown || m_panel.isShown()); }
    void start() const
    {
        if (alive() && m_panel.startRun)
            m_panel.startRun();
    }
    void log(const QString &line) const
    {
        if (alive() && m_panel.appendLog)
            m_panel.appendLog(line);
    }
    void finish() const
    {
        // Needs shown(), not just alive(): a hidden section still gets its log lines here, but no
        // finishRun.
        if (shown() && m_panel.finishRun)
            m_panel.finishRun();
    }

private:
    ExchangeRunPanel m_panel;
    bool m_guarded;
};

// The title for the heading line; the id stands in when there is no notebook list or the notebook
// is not in it.
QString notebookTitleOrId(const ExchangeServices &services, const QString &notebookId)
{
    if (services.notebooks) {
        for (const Notebook &notebook : services.notebooks()) {
            if (notebook.id == notebookId)
                return notebook.title;
        }
    }
    return notebookId;
}

// Reports the end of a run to the panel: its summary, the abort of its own error, or any other
// error. The future finishes after that last line.
template <typename Result, typename Own>
QFuture<void> finishRun(QFuture<Result> run, std::shared_ptr<PanelLink> panel,
                        std::function<QString(const Result &)> summary, QString abortPrefix, QString errorPrefix)
{
    // The parameters are taken by value because the coroutine goes on after its caller has
    // returned; references to the caller's variables would dangle after the await.
    try {
        // A failed run rethrows here, so success, abort and error each lead to one closing line
        // and then to finish().
        const Result result = co_await inContext(exchangeContext(), std::move(run));
        panel->log(summary(result));
    } catch (const Own &error) {
        panel->log(abortPrefix + error.message() + QStringLiteral(" ——"));
    } catch (...) {
        // The log gets the detail, the panel only the message.
        qWarning().noquote() << QStringLiteral("Exchange run failed: ") + errorDetail(std::current_exception());
        panel->log(errorPrefix + errorMessage(std::current_exception()) + QStringLiteral(" ——"));
    }
    panel->finish();
}

void pickFolder(DirectoryPicker &picker, const std::function<void(const QString &)> &setChosenFolder,
                const ExchangeToast &toast, const QString &iosHint)
{
    const std::optional<QString> picked = picker.pickDirectory();
    // An empty path counts as no choice, so setChosenFolder never receives one.
    if (picked && !picked->isEmpty()) {
        if (setChosenFolder)
            setChosenFolder(*picked);
        return;
    }
    if (currentOs() == Os::iOS && toast)
        toast(QStringLiteral("未选择目录"), iosHint);
}

} // namespace

QString exportSummaryLine(const NotebookExportResult &r)
{
    return QStringLiteral("—— 导出完成：成功 ") + QString::number(r.exported) + QStringLiteral(" 个，重复追加 ")
        + QString::number(r.appended) + QStringLiteral(" 个，失败 ") + QString::number(r.failed)
        + QStringLiteral(" 个，附件 ") + QString::number(r.attachments) + QStringLiteral(" 个 ——");
}

QString importSummaryLine(const FolderImportResult &r)
{
    return QStringLiteral("—— 导入完成：新建 ") + QString::number(r.created) + QStringLiteral(" 篇，覆盖 ")
        + QString::number(r.overwritten) + QStringLiteral(" 篇，追加 ") + QString::number(r.appended)
        + QStringLiteral(" 篇，跳过 ") + QString::number(r.skipped) + QStringLiteral(" 篇，失败 ")
        + QString::number(r.failed) + QStringLiteral(" 篇，附件 ") + QString::number(r.attachments)
        + QStringLiteral(" 个 ——");
}

QFuture<void> runNotebookExport(const MarkdownExporter &exporter, ExchangeRunPanel panel,
                                const std::optional<QString> &notebookId, const std::optional<QString> &targetFolder)
{
    // Returns before the panel is touched: startRun would switch busy on, and no run would follow
    // to switch it off.
    if (!notebookId || notebookId->isEmpty() || !targetFolder || targetFolder->isEmpty())
        return readyFuture();
    // Shared by the log callback and finishRun, so the link lives until the last of them lets go.
    auto link = std::make_shared<PanelLink>(std::move(panel));
    // Must come before the first log line, as startRun clears the log.
    link->start();
    link->log(QStringLiteral("开始导出「") + notebookTitleOrId(exporter.services(), *notebookId) + QStringLiteral("」"));
    link->log(QStringLiteral("目标文件夹：") + *targetFolder);
    QFuture<NotebookExportResult> run =
        exporter.exportNotebook(*notebookId, [link](const QString &line) { link->log(line); }, *targetFolder);
    // An ExportException ends the log as an abort (中止), any other error as an unexpected one (异常).
    return finishRun<NotebookExportResult, ExportException>(run, link, exportSummaryLine,
                                                            QStringLiteral("—— 导出中止："),
                                                            QStringLiteral("—— 导出异常："));
}

QFuture<void> runFolderImport(const MarkdownImporter &importer, ExchangeRunPanel panel,
                              const std::optional<QString> &notebookId, const std::optional<QString> &sourceFolder,
                              ImportDuplicateStrategy strategy)
{
    // Same guard as in runNotebookExport: a missing choice gives a finished future and leaves the
    // panel alone.
    if (!notebookId || notebookId->isEmpty() || !sourceFolder || sourceFolder->isEmpty())
        return readyFuture();
    auto link = std::make_shared<PanelLink>(std::move(panel));
    link->start();
    link->log(QStringLiteral("开始导入到「") + notebookTitleOrId(importer.services(), *notebookId) + QStringLiteral("」"));
    link->log(QStringLiteral("源目录：") + *sourceFolder);
    // The heading lines are already written, so the lines of the run follow them.
    QFuture<FolderImportResult> run =
        importer.importFolder(*sourceFolder, *notebookId, [link](const QString &line) { link->log(line); }, strategy);
    return finishRun<FolderImportResult, ImportException>(run, link, importSummaryLine,
                                                          QStringLiteral("—— 导入中止："),
                                                          QStringLiteral("—— 导入异常："));
}

void pickExportTargetFolder(DirectoryPicker &picker, const std::function<void(const QString &)> &setChosenFolder,
                            const ExchangeToast &toast)
{
    pickFolder(picker, setChosenFolder, toast, QStringLiteral("请在「文件」中选择导出目标文件夹后重试"));
}

void pickImportSourceFolder(DirectoryPicker &picker, const std::function<void(const QString &)> &setChosenFolder,
                            const ExchangeToast &toast)
{
    pickFolder(picker, setChosenFolder, toast, QStringLiteral("请在「文件」中选择包含 .md 的文件夹后重试"));
}
