/*
 * Works out which panes are visible from the flags in the layout settings for the wide layout, and
 * from previewMode alone for the narrow one. toggle and setWideLayout derive previewMode from the
 * stored editor flag, so the narrow layout starts from what the wide one was showing. Settings are
 * written before previewMode changes, because a write can throw.
 */
#include "editor/EditorPanes.h"

#include "core/LayoutSettingsService.h"

QString editorViewPaneName(EditorViewPane pane)
{
    switch (pane) {
    case EditorViewPane::outline:
        return QStringLiteral("outline");
    case EditorViewPane::preview:
        return QStringLiteral("preview");
    case EditorViewPane::edit:
        return QStringLiteral("edit");
    case EditorViewPane::tools:
        return QStringLiteral("tools");
    }
    return {};
}

std::optional<EditorViewPane> editorViewPaneFromName(const QString &name)
{
    // Matching goes through editorViewPaneName, so both directions share one spelling. A new pane
    // must be added to this list too, or its name yields nullopt.
    for (const EditorViewPane pane :
         {EditorViewPane::outline, EditorViewPane::preview, EditorViewPane::edit, EditorViewPane::tools}) {
        if (editorViewPaneName(pane) == name)
            return pane;
    }
    return std::nullopt;
}

EditorPanes::EditorPanes(LayoutSettingsService &layout) : m_layout(layout) {}

ShownEditorPanes EditorPanes::shown(bool wide) const
{
    ShownEditorPanes panes;
    if (!wide) {
        panes.preview = previewMode.get();
        panes.editor = !panes.preview;
        return panes;
    }
    panes.outline = m_layout.editShowOutline.get();
    panes.tools = m_layout.editShowTools.get();
    panes.preview = m_layout.editShowPreview.get();
    // With both flags off this is false || !false, so the editor still shows.
    panes.editor = m_layout.editShowEdit.get() || !panes.preview;
    return panes;
}

void EditorPanes::showEditorPane()
{
    try {
        if (wideLayout.get() && !m_layout.editShowEdit.get())
            m_layout.setShowEdit(true);
    } catch (...) {
        // A failed write must not keep the narrow layout in preview mode, so the mode is left
        // before rethrowing.
        previewMode.set(false);
        throw;
    }
    previewMode.set(false);
}

bool EditorPanes::setWideLayout(bool wide)
{
    if (wide == wideLayout.get()) {
        // An unchanged wide layout still picks up an editor flag that changed since the last call.
        if (wide)
            previewMode.set(!m_layout.editShowEdit.get());
        return false;
    }
    wideLayout.set(wide);
    if (!wide)
        return false;
    previewMode.set(!m_layout.editShowEdit.get());
    return true;
}

void EditorPanes::toggle(EditorViewPane pane)
{
    switch (pane) {
    case EditorViewPane::outline:
        m_layout.setShowOutline(!m_layout.editShowOutline.get());
        break;
    case EditorViewPane::preview:
        m_layout.setShowPreview(!m_layout.editShowPreview.get());
        break;
    case EditorViewPane::edit:
        m_layout.setShowEdit(!m_layout.editShowEdit.get());
        break;
    case EditorViewPane::tools:
        m_layout.setShowTools(!m_layout.editShowTools.get());
        break;
    }
    // Reads the flag back after the write; when a setter throws, previewMode keeps its old value.
    previewMode.set(!m_layout.editShowEdit.get());
}

void EditorPanes::showOnly(bool preview)
{
    if (preview) {
        m_layout.setShowPreview(true);
        m_layout.setShowEdit(false);
    } else {
        m_layout.setShowEdit(true);
        m_layout.setShowPreview(false);
    }
}
