#pragma once

#include "EditorUiFixture.h"

#include "core/StorageService.h"
#include "core/ui/DraggableDialog.h"
#include "core/ui/Toast.h"
#include "editor/ui/EditorPageCommands.h"
#include "editor/ui/PreviewPageParts.h"
#include "editor/ui/ToolsPanel.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QToolButton>

namespace editorui {

// The editor page as main builds it (preview, outline, tools panel, search, merge, paste) over
// a real storage root and diary.db; the attachment directory lies under the temporary directory.
class ToolsPageEnv : public EditorUiEnv
{
public:
    ToolsPageEnv()
    {
        StorageService::Ports ports;
        ports.permissions = std::make_shared<FakeStoragePermissions>();
        auto service = std::make_unique<StorageService>(*config, std::move(ports));
        service->init();
        storage = &registry.put(std::move(service));
        setToastAnimationDuration(std::chrono::milliseconds(1));
    }

    ~ToolsPageEnv() { closeDialogs(); }

    EditorPageParts parts() { return appEditorPageParts(registry); }

    std::unique_ptr<EditorPage> open(const QString &content, QSize size = QSize(1280, 800))
    {
        EditRouteArgs args;
        args.id = storeNote(content);
        return openPage(args, size, parts());
    }

    // The panel of the side pane (wide) or of the drawer (narrow).
    static ToolsPanel *panel(EditorPage &page, bool drawer = false)
    {
        return page.findChild<ToolsPanel *>(drawer ? QStringLiteral("toolsDrawerPanel") : QStringLiteral("toolsPanel"));
    }

    // Taps the tile at index (0-based, in the panel's order).
    static void tap(EditorPage &page, int index, bool drawer = false)
    {
        ToolsPanel *p = panel(page, drawer);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->tile(index), nullptr);
        p->tile(index)->click();
        settle();
    }

    static void select(EditorPage &page, int base, int extent)
    {
        EditorValue value = page.controller()->value();
        value.selection = TextSelection{base, extent};
        page.controller()->setValue(value);
    }

    // The topmost dialog content of type T over the page's window, or null.
    template <typename T>
    static T *dialog(QWidget &page)
    {
        const QList<T *> all = page.window()->findChildren<T *>();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if ((*it)->isVisible())
                return *it;
        }
        return nullptr;
    }

    static QString lastToast(QWidget &page)
    {
        const QList<ToastWidget *> toasts = page.window()->findChildren<ToastWidget *>();
        return toasts.isEmpty() ? QString() : toasts.last()->title() + u'|' + toasts.last()->message();
    }

    static void closeDialogs()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            for (DraggableDialog *d : w->findChildren<DraggableDialog *>())
                if (!d->isDone())
                    d->done();
        }
        settle();
    }

    StorageService *storage = nullptr;
};

} // namespace editorui
