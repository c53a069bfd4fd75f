#pragma once

// The services as start-up registers them and the editor page as main builds it (preview,
// tools panel, screen parts) over a temporary folder, 1280 x 800, for the editor benchmarks.

#include "BenchApp.h"

#include "core/AppServices.h"
#include "core/ServiceRegistry.h"
#include "core/ui/RootApp.h"
#include "editor/EditorController.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorPageCommands.h"
#include "editor/ui/PreviewPageParts.h"
#include "screens/HomeController.h"
#include "screens/HomeEditorHost.h"
#include "screens/ui/EditorScreenParts.h"
#include "store/DatabaseService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>
#include <random>

// Paragraphs of one to four lines of 70 to 80 units (Latin and Chinese words) separated by blank
// lines, with a heading every 40 lines, as notes are written. Lines are added while
// more(line, utf8Bytes) holds; utf8Bytes is the size of the text so far in UTF-8.
template <typename More>
QString writtenNoteText(unsigned seed, More more)
{
    std::mt19937 rng(seed);
    static const char *words[] = {"note", "编辑", "markdown", "list", "草稿", "preview", "line", "text", "段落"};
    QString t;
    qint64 utf8Bytes = 0;
    const auto add = [&](const QString &piece) {
        t += piece;
        utf8Bytes += piece.toUtf8().size();
    };
    int paragraphLeft = 0;
    for (int line = 0; more(line, utf8Bytes); ++line) {
        if (line % 40 == 0) {
            add(QStringLiteral("## heading %1\n").arg(line / 40));
            paragraphLeft = 0;
            continue;
        }
        if (paragraphLeft == 0) {
            paragraphLeft = 1 + int(rng() % 4);
            if (line % 40 != 1) {
                add(QStringLiteral("\n"));
                continue;
            }
        }
        --paragraphLeft;
        QString l;
        const int length = 70 + int(rng() % 11);
        while (l.size() < length)
            l += QString::fromUtf8(words[rng() % 9]) + QLatin1Char(' ');
        add(l.left(length).trimmed() + QLatin1Char('\n'));
    }
    return t;
}

// The services as start-up registers them (no sync) over the folder base, and the root window
// with the home controller; not started.
inline std::unique_ptr<RootApp> makeEditorBenchRoot(ServiceRegistry &registry, const QString &base)
{
    AppServicePorts ports = desktopAppServicePorts();
    ports.dirs = std::make_shared<BenchApp::TempDirs>(base);
    ports.credentials = std::make_shared<BenchApp::NoCredentials>();
    ports.registerSyncService = {};
    initAppServices(registry, ports);
    InitialBinding binding;
    binding.registerHomeController = [](ServiceRegistry &r) {
        HomeController &home = r.put<HomeController>(std::make_unique<HomeController>(r));
        r.put<EditorHost>(std::make_unique<HomeEditorHost>(home));
    };
    return std::make_unique<RootApp>(registry, binding);
}

struct EditorPageBench
{
    QTemporaryDir tmp;
    ServiceRegistry registry;
    std::unique_ptr<RootApp> root;
    std::unique_ptr<EditorPage> page;

    EditorPageBench()
    {
        root = makeEditorBenchRoot(registry, tmp.path());
        root->start();
    }

    ~EditorPageBench()
    {
        if (page && page->controller())
            BenchApp::await(page->controller()->whenWritesDone());
        page.reset();
    }

    // A new note in the default notebook; gives its id.
    QString store(const QString &content)
    {
        Note note;
        note.title = QStringLiteral("bench");
        note.content = content;
        note.notebookId = kDefaultNotebookId;
        note.createdAt = note.updatedAt = 1700000000000;
        return BenchApp::await(registry.find<DatabaseService>().createNote(note));
    }

    // Builds and shows the page on the stored note; returns at once.
    void show(const QString &id)
    {
        EditorPageParts parts = appEditorPageParts(registry);
        addEditorScreenParts(parts, registry);
        EditRouteArgs args;
        args.id = id;
        page = std::make_unique<EditorPage>(registry, args.toMap(), std::move(parts));
        page->resize(1280, 800);
        page->show();
    }

    // Stores the note, shows the page and waits until it is ready and settled.
    void open(const QString &content)
    {
        show(store(content));
        while (!page->isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(300);
    }

    static void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    EditorController &controller() { return *page->controller(); }
    EditorPageCommands &commands() { return *EditorPageCommands::of(*page); }
};
