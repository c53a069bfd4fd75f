// Import and export from the settings screen as main builds it, against `cp -r` of the same
// files. The folder holds 10,000 Markdown files of about 2 KB (fixed seed); every tenth links an
// image of 100 KB of its own in images/.
//
//   import (log)      the import section's start: the controller's run with its log and the
//                     section's log view attached, into an empty notebook of a fresh storage root
//   import (no log)   the same import without a log
//   cp -r folder      the Markdown folder with its images; a second figure adds the sync of every
//                     copied file and folder (sync(1)): the import makes its rows and images
//                     durable, but writes rows, not one file per note
//   export (log)      the export section's start of that notebook into an empty folder
//   export (no log)   the same export without a log
//   cp -r export      the exported folder, and again with the sync (the export makes its files
//                     durable, one sync of the folder); the app also reads, parses and renders,
//                     cp only copies
//
// Each is run 5 times, interleaved; the table gives the medians in ms and the longest UI-thread stall (2 ms
// heartbeat) of the runs with the page. Files stay in the page cache.
//
//   exchange_run_bench [files] [runs]

#include "BenchApp.h"

#include "exchange/MarkdownExporter.h"
#include "exchange/MarkdownImporter.h"
#include "screens/ui/ExportSection.h"
#include "screens/ui/ImportSection.h"
#include "store/DatabaseService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kTextBytes = 2048;
constexpr int kImageBytes = 100 * 1024;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void makeFolder(const QString &folder, int files)
{
    std::mt19937 random(20250302);
    static const char *words[] = {"笔记", "同步", "导入", "导出", "markdown", "folder", "附件", "图片", "notes", "小节"};
    QDir().mkpath(folder + QStringLiteral("/images"));
    for (int i = 0; i < files; ++i) {
        QByteArray text = "# 第 " + QByteArray::number(i) + " 篇\n\n";
        if (i % 10 == 0) {
            const QString image = QStringLiteral("images/img%1.png").arg(i, 5, 10, QLatin1Char('0'));
            text += "![图](" + image.toUtf8() + ")\n\n";
            QByteArray bytes(kImageBytes, '\0');
            for (char &b : bytes)
                b = static_cast<char>(random());
            writeFile(folder + u'/' + image, bytes);
        }
        while (text.size() < kTextBytes) {
            text += words[random() % std::size(words)];
            text += (random() % 12 == 0) ? "\n" : " ";
        }
        writeFile(folder + QStringLiteral("/note%1.md").arg(i, 5, 10, QLatin1Char('0')), text);
    }
}

double ms(const QElapsedTimer &clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// cp -r of the tree, in ms; synced adds the sync of every copied file and folder after it.
double copyTree(const QString &from, const QString &to, double *synced)
{
    QDir(to).removeRecursively();
    QElapsedTimer clock;
    clock.start();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to}) != 0)
        qFatal("cp -r failed");
    const double copied = ms(clock);
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find \"$0\" -print0 | xargs -0 sync"), to}) != 0)
        qFatal("sync failed");
    *synced = ms(clock);
    return copied;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct RunTimes
{
    std::vector<double> importLog, importBare, exportLog, exportBare, copyFolder, copyExport, importStall, exportStall;
    std::vector<double> syncedFolder, syncedExport;
};

QString notebookIn(BenchApp::App &app, const QString &title)
{
    DatabaseService &db = app.registry.find<DatabaseService>();
    const QString id = BenchApp::await(db.createNotebook(title));
    BenchApp::await(app.registry.find<HomeController>().reloadLists());
    return id;
}

ExchangeServices servicesOf(BenchApp::App &app)
{
    ExchangeServices services;
    services.storage = &app.registry.find<StorageService>();
    services.database = &app.registry.find<DatabaseService>();
    HomeController *home = &app.registry.find<HomeController>();
    services.notebooks = [home] { return home->notebooks.get(); };
    services.reloadHomeLists = [home] { return home->reloadLists(); };
    return services;
}

void runOnce(const QString &work, const QString &folder, RunTimes &times)
{
    const QString exportDir = work + QStringLiteral("/export");
    {
        // With the page open on the import section, through its start button's action.
        QTemporaryDir root;
        BenchApp::App app(root.path());
        const QString notebook = notebookIn(app, QStringLiteral("导入"));
        SettingsPage *page = app.openSettings();
        page->toggleSection(3);
        auto *section = qobject_cast<ImportSection *>(page->sectionContent(3));
        section->setChosenNotebook(notebook);
        section->setChosenFolder(folder);
        SettingsController &settings = app.registry.find<SettingsController>();
        BenchApp::Heartbeat heartbeat;
        QElapsedTimer clock;
        clock.start();
        heartbeat.start();
        section->start();
        while (settings.importRun().isRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        times.importLog.push_back(ms(clock));
        times.importStall.push_back(static_cast<double>(heartbeat.stop()));
        if (!settings.importRun().lines().last().startsWith(QStringLiteral("—— 导入完成")))
            qFatal("import failed: %s", qPrintable(settings.importRun().lines().last()));

        QDir(exportDir).removeRecursively();
        QDir().mkpath(exportDir);
        page->toggleSection(4);
        auto *exporter = qobject_cast<ExportSection *>(page->sectionContent(4));
        exporter->setChosenNotebook(notebook);
        exporter->setChosenFolder(exportDir);
        clock.restart();
        heartbeat.start();
        exporter->start();
        while (settings.exportRun().isRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        times.exportLog.push_back(ms(clock));
        times.exportStall.push_back(static_cast<double>(heartbeat.stop()));
        if (!settings.exportRun().lines().last().startsWith(QStringLiteral("—— 导出完成")))
            qFatal("export failed: %s", qPrintable(settings.exportRun().lines().last()));
    }
    double synced = 0;
    times.copyFolder.push_back(copyTree(folder, work + QStringLiteral("/copy"), &synced));
    times.syncedFolder.push_back(synced);
    times.copyExport.push_back(copyTree(exportDir, work + QStringLiteral("/export-copy"), &synced));
    times.syncedExport.push_back(synced);
    {
        // The same runs without a log.
        QTemporaryDir root;
        BenchApp::App app(root.path());
        const QString notebook = notebookIn(app, QStringLiteral("导入"));
        MarkdownImporter importer(servicesOf(app));
        QElapsedTimer clock;
        clock.start();
        BenchApp::await(importer.importFolder(folder, notebook, {}, ImportDuplicateStrategy::skip));
        times.importBare.push_back(ms(clock));
        const QString bareExport = work + QStringLiteral("/export-bare");
        QDir(bareExport).removeRecursively();
        QDir().mkpath(bareExport);
        MarkdownExporter exporter(servicesOf(app));
        clock.restart();
        BenchApp::await(exporter.exportNotebook(notebook, {}, bareExport));
        times.exportBare.push_back(ms(clock));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int files = args.size() > 1 ? args[1].toInt() : 10000;
    const int runs = args.size() > 2 ? args[2].toInt() : 5;
    QTemporaryDir work;
    const QString folder = work.path() + QStringLiteral("/markdown");
    makeFolder(folder, files);
    RunTimes times;
    for (int i = 0; i < runs; ++i)
        runOnce(work.path(), folder, times);

    const double importLog = median(times.importLog), importBare = median(times.importBare);
    const double exportLog = median(times.exportLog), exportBare = median(times.exportBare);
    const double copyFolder = median(times.copyFolder), copyExport = median(times.copyExport);
    const double syncedFolder = median(times.syncedFolder), syncedExport = median(times.syncedExport);
    std::printf("files %d, runs %d, medians in ms\n", files, runs);
    std::printf("| run | ms | / cp -r | / cp -r and sync | longest UI stall ms |\n|---|---|---|---|---|\n");
    std::printf("| import (log, page open) | %.0f | %.2f | %.2f | %.0f |\n", importLog, importLog / copyFolder,
                importLog / syncedFolder, median(times.importStall));
    std::printf("| import (no log) | %.0f | %.2f | %.2f | |\n", importBare, importBare / copyFolder, importBare / syncedFolder);
    std::printf("| cp -r folder | %.0f | 1 | | |\n", copyFolder);
    std::printf("| cp -r folder, then sync | %.0f | | 1 | |\n", syncedFolder);
    std::printf("| export (log, page open) | %.0f | %.2f | %.2f | %.0f |\n", exportLog, exportLog / copyExport,
                exportLog / syncedExport, median(times.exportStall));
    std::printf("| export (no log) | %.0f | %.2f | %.2f | |\n", exportBare, exportBare / copyExport, exportBare / syncedExport);
    std::printf("| cp -r export | %.0f | 1 | | |\n", copyExport);
    std::printf("| cp -r export, then sync | %.0f | | 1 | |\n", syncedExport);
    std::printf("log share: import %.1f %%, export %.1f %%\n", 100.0 * (importLog - importBare) / importLog,
                100.0 * (exportLog - exportBare) / exportLog);
    return 0;
}
