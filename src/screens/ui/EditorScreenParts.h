#pragma once

#include "editor/ui/EditorPage.h"
#include "exchange/NoteExchangeCommands.h"

#include <QObject>
#include <QPointer>

class ServiceRegistry;

// The editor page as the export and read-back commands see it. Once the page has gone, the
// note is none and nothing is shown.
class EditorPageExchangeHost : public NoteExchangeHost
{
public:
    explicit EditorPageExchangeHost(EditorPage &page) : m_page(&page) {}

    QObject *context() override;
    QFuture<bool> saveNote() override;
    std::optional<Note> currentNote() const override;
    void flushPendingSnapshot() override;
    void replaceEditorText(const QString &text) override;
    void showToast(const QString &title, const QString &message) override;
    bool showMessageDialog(const QString &title, const QString &message) override;

private:
    EditorController *controller() const;

    QPointer<EditorPage> m_page;
};

// The services the single-note export and read-back use: the registry's storage and database,
// the home notebooks list and its reload through the EditorHost.
ExchangeServices editorExchangeServices(ServiceRegistry &registry);

// Fills the editor page's parts that need the screens: the tag picker of "标签", "导出" and
// "导入" of the open note, and the image viewer for an image activated in the preview.
void addEditorScreenParts(EditorPageParts &parts, ServiceRegistry &registry);
