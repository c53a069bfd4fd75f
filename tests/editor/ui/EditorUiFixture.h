#pragma once

#include "core/ConfigService.h"
#include "core/EditorSettingsService.h"
#include "core/FontSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/Routes.h"
#include "editor/EditorController.h"
#include "editor/EditorHost.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorTextField.h"
#include "store/DatabaseService.h"
#include "support/AwaitFuture.h"
#include "support/TestDataLocation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace editorui {

// The home side: a notebook list and what the editor asked of it.
class TestHost : public EditorHost
{
public:
    QFuture<void> loadNotes() override
    {
        ++loadNotesCalls;
        return QtFuture::makeReadyFuture();
    }
    void replaceTags(const QList<Tag> &list) override { homeTags = list; }
    QList<Notebook> notebooks() const override { return homeNotebooks; }
    QList<Tag> tags() const override { return homeTags; }
    void reopenSearchIfRequested() override { ++reopenSearchCalls; }

    QList<Notebook> homeNotebooks;
    QList<Tag> homeTags;
    int loadNotesCalls = 0;
    int reopenSearchCalls = 0;
};

// A registry with cfg.json, the layout, font and editor settings and a real diary.db in a
// temporary directory; the EditorController comes and goes with the page.
class EditorUiEnv
{
public:
    EditorUiEnv()
    {
        config = &registry.put(createConfigService(dir.path(), nullptr));
        layout = &LayoutSettingsService::load(registry);
        auto font = std::make_unique<FontSettingsService>(*config);
        font->load();
        fonts = &registry.put(std::move(font));
        editorSettings = &registry.put(createEditorSettingsService(*config));
        location = std::make_unique<TestDataLocation>(dir.filePath(QStringLiteral("database")));
        auto db = std::make_unique<DatabaseService>(*location);
        awaitFuture(db->openDatabase());
        database = &registry.put(std::move(db));
        auto h = std::make_unique<TestHost>();
        h->homeNotebooks = awaitFuture(database->getNotebooks());
        host = h.get();
        registry.put<EditorHost>(std::move(h));
    }

    ~EditorUiEnv()
    {
        if (EditorController *c = registry.tryFind<EditorController>()) {
            QFuture<void> writes = c->whenWritesDone();
            registry.remove<EditorController>();
            // A failure here was reported by the wait; a destructor cannot throw it on.
            try {
                awaitFuture(writes);
            } catch (...) {
            }
        }
        registry.clear();
    }

    // Stores a note and gives its id.
    QString storeNote(const QString &content, const QString &title = QStringLiteral("笔记"))
    {
        Note note;
        note.title = title;
        note.content = content;
        note.notebookId = kDefaultNotebookId;
        note.createdAt = 1700000000000;
        note.updatedAt = note.createdAt;
        return awaitFuture(database->createNote(note));
    }

    // A page for the note, shown at the size and ready.
    std::unique_ptr<EditorPage> openPage(const EditRouteArgs &args, QSize size = QSize(1280, 800),
                                         EditorPageParts parts = {})
    {
        auto page = std::make_unique<EditorPage>(registry, args.toMap(), std::move(parts));
        page->setLeaveHandler([this] { ++leaves; });
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->isReady() || leaves > 0; }, 10000));
        QTest::qWait(20);
        return page;
    }

    QTemporaryDir dir;
    ServiceRegistry registry;
    ConfigService *config = nullptr;
    LayoutSettingsService *layout = nullptr;
    FontSettingsService *fonts = nullptr;
    EditorSettingsService *editorSettings = nullptr;
    std::unique_ptr<TestDataLocation> location;
    DatabaseService *database = nullptr;
    TestHost *host = nullptr;
    int leaves = 0;
};

// Lets pending zero-time steps (after-frame work, queued continuations) run.
inline void settle(int ms = 30)
{
    QTest::qWait(ms);
}

} // namespace editorui
