#pragma once

#include "core/ConfigService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "editor/EditorCommandToast.h"
#include "editor/EditorController.h"
#include "store/DatabaseService.h"
#include "support/AwaitFuture.h"
#include "support/TestDataLocation.h"
#include "support/VirtualScheduler.h"

#include <QDir>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A value written with its selection marked: "|" a caret, "«" and "»" the start and end of a
// range; without marks there is no selection.
inline EditorValue markedValue(QString marked)
{
    EditorValue value;
    const qsizetype caret = marked.indexOf(QStringLiteral("|"));
    const qsizetype open = marked.indexOf(QStringLiteral("«"));
    if (caret >= 0) {
        marked.remove(caret, 1);
        value.selection = TextSelection::collapsed(int(caret));
    } else if (open >= 0) {
        marked.remove(open, 1);
        const qsizetype close = marked.indexOf(QStringLiteral("»"));
        marked.remove(close, 1);
        value.selection = TextSelection{int(open), int(close)};
    }
    value.text = marked;
    return value;
}

// The value written back with the same marks.
inline QString marked(const EditorValue &value)
{
    QString out = value.text;
    const TextSelection s = value.selection;
    if (!s.isValid())
        return out;
    if (s.isCollapsed())
        return out.insert(s.base, QStringLiteral("|"));
    out.insert(s.end(), QStringLiteral("»"));
    return out.insert(s.start(), QStringLiteral("«"));
}

// A real editor controller over a database in a temp dir, on a virtual clock, for the tests of
// the commands that run on it.
class EditorCommandFixture : public ::testing::Test
{
protected:
    struct Toast
    {
        QString title;
        QString message;
        int durationMs = 0;
    };

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        location = std::make_unique<TestDataLocation>(dir.filePath(QStringLiteral("database")));
        database = std::make_unique<DatabaseService>(*location);
        awaitFuture(database->openDatabase());
        registry.put(createConfigService(dir.path(), nullptr));
        layout = &LayoutSettingsService::load(registry);
        controller = std::make_unique<EditorController>(*database, *layout, nullptr, clock);
        controller->startUp();
        // The narrow layout with the editor shown.
        controller->previewMode.set(false);
    }

    void TearDown() override
    {
        if (controller) {
            QFuture<void> writes = controller->whenWritesDone();
            controller.reset();
            awaitFuture(writes);
        }
    }

    // A fresh text with an empty history.
    void load(const QString &text, TextSelection selection = TextSelection::none())
    {
        controller->setValue(EditorValue{text, selection, TextRange::empty()});
        controller->resetUndoHistory();
    }
    void loadMarked(const QString &text)
    {
        const EditorValue value = markedValue(text);
        load(value.text, value.selection);
    }
    QString current() const { return marked(controller->value()); }

    void select(int base, int extent)
    {
        EditorValue value = controller->value();
        value.selection = TextSelection{base, extent};
        controller->setValue(value);
    }

    // Typing as the field reports it: the text with the caret at its end.
    void type(const QString &text)
    {
        controller->onTextChanged(EditorValue{text, TextSelection::collapsed(int(text.size())), TextRange::empty()});
    }

    EditorCommandToast toastSink()
    {
        return [this](const QString &title, const QString &message, int durationMs) {
            toasts.append({title, message, durationMs});
        };
    }

    QString text() const { return controller->text(); }
    TextSelection selection() const { return controller->selection(); }
    QString selectedText() const
    {
        const TextSelection s = controller->selection();
        return controller->text().mid(s.start(), s.end() - s.start());
    }

    QTemporaryDir dir;
    std::unique_ptr<TestDataLocation> location;
    std::unique_ptr<DatabaseService> database;
    ServiceRegistry registry;
    LayoutSettingsService *layout = nullptr;
    VirtualScheduler clock;
    std::unique_ptr<EditorController> controller;
    QList<Toast> toasts;
};
