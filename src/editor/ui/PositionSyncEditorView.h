#pragma once

#include "editor/PositionSync.h"

#include <QPointer>
#include <QTextEdit>

#include <functional>

// A text edit (the editor field) as the position sync sees it. Offsets are positions in the
// edit's document, which holds the editor text one to one.
class PositionSyncEditorView : public PositionSyncEditor
{
public:
    // lineHeight gives the editor's line height (font size x 1.6); without it the edit's font
    // decides.
    explicit PositionSyncEditorView(QTextEdit *edit, std::function<double()> lineHeight = {});
    // The edit is looked up on each use (a page may build its field later or anew).
    explicit PositionSyncEditorView(std::function<QTextEdit *()> edit, std::function<double()> lineHeight = {});

    // Selections go through this instead of the edit's own cursor (a field whose controller
    // owns the selection).
    void setSelectionSetter(std::function<void(int anchor, int position)> setter) { m_setSelection = std::move(setter); }

    bool hasLayout() const override;
    bool isScrollAttached() const override;
    double scrollOffset() const override;
    double maxScrollOffset() const override;
    double viewportHeight() const override;
    double lineHeight() const override;
    std::optional<QRectF> rangeRect(int offset, int length) const override;
    void setScrollOffset(double offset) override;
    void setSelection(int anchor, int position) override;
    int selectionStart() const override;
    int selectionEnd() const override;
    void focusField() override;

private:
    QTextEdit *edit() const;

    QPointer<QTextEdit> m_fixed;
    std::function<QTextEdit *()> m_provider;
    std::function<double()> m_lineHeight;
    std::function<void(int, int)> m_setSelection;
};
