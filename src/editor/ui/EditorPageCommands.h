#pragma once

#include "editor/AttachmentInserter.h"
#include "editor/InNoteSearch.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/ImageInsertDialogs.h"
#include "editor/ui/ToolsPanel.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <memory>

class ConflictMergeMode;
class LayoutSettingsService;
class LineTools;
class QtAttachmentClipboard;
class QtAttachmentPicker;
class QtScheduler;
class ServiceRegistry;
class ToolbarSnippets;

// The editor page's one command dispatcher: the bottom bar's commands, the app bar's mode
// action and paste. With the tool commands on (addToolsPageParts) it also holds the tools panel
// with its dialogs, the bar's in-note search and merge commands, paste with images and files, the
// image and attachment pickers, export and read-back, and the image viewer from the preview; the
// command objects are made once the page's note is open. Made by the page as its child and gone
// with it; UI thread only.
class EditorPageCommands : public QObject
{
    Q_OBJECT
public:
    EditorPageCommands(EditorPage &page, ServiceRegistry &registry, bool toolCommands);
    ~EditorPageCommands() override;

    static EditorPageCommands *of(EditorPage &page);

    // A command of the bottom bar; "大纲" and "工具" open drawers in the narrow layout and
    // toggle the side panes in the wide one.
    void onBarCommand(EditorBarCommand command, bool wide);
    // The app bar's mode action: "保存" in split view, else the switch between editing and preview.
    void modeAction();
    // Ctrl/Meta+V in the editor.
    void pasteRequested();
    // The "点选" command.
    void toggleClickSelect();

    QWidget *makeToolsPanel(EditorPanelForm form);
    // The 27 commands of the panel in their order.
    QList<ToolsPanelItem> toolsPanelItems();

    // Null until the page is ready.
    InNoteSearch *search() const { return m_search.get(); }
    ConflictMergeMode *merge() const { return m_merge.get(); }
    ToolbarSnippets *snippets() const { return m_snippets.get(); }
    AttachmentInserter *attachments() const { return m_attachments; }

    // The bar's "搜索": the dialog "在笔记中搜索".
    void openSearchDialog();
    void openFindReplaceDialog();
    void openLineCopyDialog(bool cut);
    void openEditorSettingsDialog();
    void openNoteInfo();
    void openInsertTableDialog();
    // "复制" / "剪切": the selection, else the line dialog.
    void copyOrCut(bool cut);
    QFuture<void> editTags();
    QFuture<void> paste();
    QFuture<void> insertImages();
    QFuture<void> insertAttachments();
    QFuture<void> exportNote();
    QFuture<void> importExportedCopy();
    void startMerge();
    // "关闭": with markers left, asks first; merge mode then ends and the note is saved.
    QFuture<void> closeMerge();
    void openImage(const QString &file);

private:
    EditorController *controller() const;
    void bind();
    void bindPreview();
    void toast(const QString &title, const QString &message, int durationMs = 3000) const;
    QFuture<void> closeMergeWhenAsked();

    QPointer<EditorPage> m_page;
    ServiceRegistry &m_registry;
    std::unique_ptr<QtScheduler> m_scheduler;
    LayoutSettingsService *m_layout;
    std::unique_ptr<QtAttachmentPicker> m_picker;
    std::unique_ptr<QtAttachmentClipboard> m_clipboard;
    std::unique_ptr<InNoteSearch> m_search;
    std::unique_ptr<ConflictMergeMode> m_merge;
    std::unique_ptr<ToolbarSnippets> m_snippets;
    std::unique_ptr<LineTools> m_lineTools;
    QPointer<AttachmentInserter> m_attachments;
    QPointer<ImageInsertDialogs> m_imageDialogs;
    QList<QPointer<ToolsPanel>> m_panels;
    bool m_toolCommands = false;
    bool m_previewBound = false;
    bool m_closingMerge = false;
};

// Puts the tools panels into the page's parts and turns its tool commands on (the search and
// merge bar commands, paste with images and files). Call after addPreviewPageParts: the search
// drives the preview's highlights.
void addToolsPageParts(EditorPageParts &parts);
