/*
 * Builds the services a HomeController needs, in dependency order, and leaves the controller
 * itself to start(). A test can therefore fill the database through addNotebook and addNote before
 * the controller first loads its lists. The registry owns the services; the fixture keeps plain
 * pointers to them and collects the controller's toasts.
 */
#pragma once

#include "../core/CfgTestSupport.h"
#include "support/AwaitFuture.h"
#include "support/TestDataLocation.h"

#include "core/ConfigService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "screens/HomeController.h"
#include "store/DatabaseService.h"

#include <QDir>
#include <QFuture>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

// A real store in a temp dir, a real cfg.json and layout service, and the controller in a registry.
class HomeControllerFixture : public ::testing::Test
{
public:
    using Toast = std::pair<QString, QString>;

protected:

    HomeControllerFixture() : location(tmp.path() + QStringLiteral("/database"))
    {
        registry.put(createConfigService(tmp.path(), std::make_shared<MemoryCredentialStore>()));
        layout = &LayoutSettingsService::load(registry);
        auto service = std::make_unique<DatabaseService>(location);
        // The database is opened before it enters the registry, so nothing can fetch it from there
        // unopened.
        awaitFuture(service->openDatabase());
        db = &registry.put(std::move(service));
    }

    // Registers the controller (its start hook reloads the lists) and waits for the lists.
    HomeController &start()
    {
        home = &registry.put(std::make_unique<HomeController>(registry));
        home->setToastSink([this](const QString &title, const QString &message) { toasts.append({title, message}); });
        awaitFuture(home->reloadLists());
        return *home;
    }

    QString addNotebook(const QString &title) { return awaitFuture(db->createNotebook(title)); }

    // Each note gets the same fixed times, so they give no order among notes; sortedTitles lets a
    // test compare without one.
    QString addNote(const QString &title, const QString &notebookId, const QStringList &tagNames = {},
                    const QString &content = {})
    {
        Note note;
        note.title = title;
        note.content = content;
        note.notebookId = notebookId;
        note.createdAt = 1000;
        note.updatedAt = 1000;
        note.tagNames = tagNames;
        return awaitFuture(db->createNote(note));
    }

    // Searches the controller's loaded list, not the database, so start() must have run. An
    // unknown name fails the test but does not stop it, and returns an empty id.
    QString tagId(const QString &name) const
    {
        for (const Tag &tag : home->tags.get()) {
            if (tag.name == name)
                return tag.id;
        }
        ADD_FAILURE() << "no tag " << name.toStdString();
        return {};
    }

    static QStringList sortedTitles(const QList<Note> &notes)
    {
        QStringList titles;
        for (const Note &note : notes)
            titles.append(note.title);
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    // Keeps the order of the controller's list, so tests can check ordering; needs start() first.
    QStringList notebookIds() const
    {
        QStringList ids;
        for (const Notebook &notebook : home->notebooks.get())
            ids.append(notebook.id);
        return ids;
    }

    // The declaration order matters: location is built from tmp's path, and destruction runs
    // backwards, so the registry and its open database go before the folder is deleted.
    QTemporaryDir tmp;
    TestDataLocation location;
    ServiceRegistry registry;
    LayoutSettingsService *layout = nullptr;
    DatabaseService *db = nullptr;
    // Null until start() is called.
    HomeController *home = nullptr;
    QList<Toast> toasts;
};
