#pragma once

#include "editor/EditorController.h"
#include "editor/EditorValue.h"
#include "editor/ui/EditorCaretBand.h"
#include "editor/ui/EditorEditScope.h"
#include "editor/ui/EditorFieldLayout.h"
#include "editor/ui/EditorImeGeometry.h"
#include "editor/ui/EditorLineBandPainter.h"
#include "editor/ui/EditorScrollPhysics.h"
#include "editor/ui/EditorTextMirror.h"
#include "editor/ui/EditorTouchInput.h"
#include "editor/ui/TypewriterFollow.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTextEdit>

#include <functional>
#include <optional>

class EditorLineBandStrip;

// click: the first tap fixes the start of a range, the second its end. drag: ordinary selection.
enum class TextEditorSelectionMode { click, drag };

// The editor's multi-line Markdown field. The text it shows is kept exactly (EditorTextMirror);
// every edit runs through the input rules and reaches the controller's history as one change
// (EditorEditScope); the field's own undo stack is off and the undo keys go to the controller.
// What it shows is measured from its document's lines (EditorFieldLayout).
// Around the toolkit field it adds the typewriter caret mode (TypewriterFollow), the click
// selection mode, the paragraph band and bars, the scroll limit below the text, tap handling
// (EditorTouchInput) and the input method geometry on Windows (EditorImeGeometry).
//
// Every line of the document carries the editor's fixed line height, set once on the first
// block and handed on to every block split from it; the field inserts line ends itself, so the
// toolkit's rich-text rules (Enter on an empty line clears its format) never apply.
class EditorTextField : public QTextEdit, public EditorFieldLayout, public TypewriterFollowView
{
    Q_OBJECT
public:
    static constexpr double lineHeightFactor = EditorFieldLayout::lineHeightFactor;
    static constexpr int leftStripWidth = 8;
    static constexpr double tapSlop = EditorTouchInput::tapSlop;
    static constexpr int caretWidth = EditorFieldLayout::caretWidth;
    static constexpr int frameMs = TypewriterFollow::frameMs;
    static constexpr double searchPaddingFraction = 0.4;

    explicit EditorTextField(QWidget *parent = nullptr);
    ~EditorTextField() override;

    // Edits go to the controller, its replaced values are shown, keys and undo go through it.
    // Null leaves the field on its own (edits only signal valueEdited).
    void setController(EditorController *controller);
    EditorController *controller() const { return m_controller; }

    // Configuration ---------------------------------------------------------------------------

    // The font family (none: the platform's font) and size in logical pixels; the line height is
    // the size times 1.6.
    void setTextStyle(const std::optional<QString> &family, double fontSize);
    double fontSize() const { return m_fontSize; }
    // The colour behind the text; also the base of the band and bar shades.
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_background; }
    void setCaretScrollMode(CaretScrollMode mode) { m_follow.setMode(mode); }
    void setSelectionMode(TextEditorSelectionMode mode);
    TextEditorSelectionMode selectionMode() const { return m_selectionMode; }
    // While a search query is active, a selection set from outside is brought to at least 40 % of
    // the viewport height away from the top and the bottom.
    void setSearchScrollPadding(bool on) { m_searchPadding = on; }
    bool searchScrollPadding() const { return m_searchPadding; }

    // Text ------------------------------------------------------------------------------------

    const QString &text() const { return m_mirror.text(); }
    TextSelection selection() const override;
    EditorValue value() const;
    // Shows value (the controller's side); only the part that differs is replaced.
    void setValue(const EditorValue &value);
    // Replaces the selection by s as a typed edit: input rules and history apply.
    void insertAsEdit(const QString &s);
    // Pastes the clipboard's plain text as one edit.
    void pastePlainText();
    int lineCount() const { return m_mirror.lineCount(); }
    // True while an input method composes text.
    bool isComposing() const { return m_preeditLength > 0; }

    // Scrolling -------------------------------------------------------------------------------

    double scrollOffset() const override;
    double minScrollExtent() const { return 0; }
    double maxScrollExtent() const override;
    double viewportHeight() const override;
    void jumpTo(double offset) override;

    // Typewriter follow (TypewriterFollow) -----------------------------------------------------

    double lineHeight() const { return m_follow.lineHeight(); }
    std::optional<double> caretLineTop(int offset) const { return m_follow.caretLineTop(offset); }
    bool centerCaretLine(int offset, double threshold = 12) { return m_follow.centerCaretLine(offset, threshold); }
    void scrollToCaretTarget(bool loop = true) { m_follow.scrollToCaretTarget(loop); }
    std::optional<double> anchor() const { return m_follow.anchor(); }
    std::optional<double> caretTarget() const { return m_follow.caretTarget(); }
    std::optional<int> clickStart() const { return m_touch.clickStart(); }

    // The largest scroll offset the user may reach: one line height below the last line in
    // document mode, the ordinary maximum in the typewriter modes.
    double contentLimit() const;
    void clampToContentLimit();
    // A tap lower than half a line below the text moves the caret to the end; true when it did.
    bool tapBelowTextMovesCaretToEnd(QPointF viewportPos);

    // Input method geometry (sent on Windows only) ----------------------------------------------

    using ImeGeometry = EditorImeGeometry::Geometry;
    std::optional<ImeGeometry> imeGeometry() const;
    void refreshImeAfterCaretMove() { m_ime.refreshAfterCaretMove(); }

    // The painters of this build: behind the text and in the left strip.
    const EditorLineBandPainter &bandPainter() const { return m_bandPainter; }
    const EditorLineBandPainter &barsPainter() const { return m_barsPainter; }
    EditorLineBandStrip *barsStrip() const { return m_strip; }

Q_SIGNALS:
    // A user edit or selection change has been taken (after the input rules).
    void valueEdited(const EditorValue &value);
    // The size and transform (sizeSent) and the caret or composing rectangle (rectSent) were
    // handed to the input method.
    void imeGeometrySent(bool sizeSent, bool rectSent);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // TypewriterFollowView
    const EditorTextLayout &textLayout() const override { return *this; }
    double keyboardInset() const override;
    void caretSettled() override { refreshImeAfterCaretMove(); }

    void finishEdit(const EditorEditScope::Changes &changes);
    void onContentsChange(int position, int removed, int added);
    void onCursorMoved();
    // The field's value before a change from outside any event: the selection last taken when
    // the text is the same.
    EditorValue valueBeforeChange() const;
    void applyToDocument(const EditorValue &target);
    void setFieldSelection(const TextSelection &selection);
    // Puts the document's cursor at selection, which lies within the text.
    void selectInField(const TextSelection &selection);
    void takeUserValue(const EditorValue &before);
    void notifyController(const EditorValue &value, bool asCommand);
    void checkLineCountAfterFrame();
    void runLineCountCheck();
    void insertParagraph();
    void applyBlockFormat();
    // What changed for the paragraph aids: the band follows the caret, the bars the text, the
    // scroll position and the size.
    void updateBand();
    void updateBars();
    std::optional<QRectF> bandRect() const;
    EditorValue followValue() const;
    bool isEditorPaneVisible() const;
    void afterFrame(std::function<void()> step);
    void onValueChanged(const EditorValue &value);
    void onScrollRangeChanged();
    void onScrolled();
    void onPointerUp();
    void applyClickSelection();
    void onMetricsChanged();
    void ensureSelectionInsidePadding();
    void sendImeGeometry(const ImeGeometry &geometry, bool sendSize, bool sendRect);

    QPointer<EditorController> m_controller;
    QList<QMetaObject::Connection> m_controllerConnections;
    EditorTextMirror m_mirror;
    EditorEditScope m_scope;
    TypewriterFollow m_follow;
    EditorImeGeometry m_ime;
    EditorTouchInput m_touch;
    EditorLineBandStrip *m_strip = nullptr;
    EditorCaretBand m_band;
    EditorLineBandPainter m_bandPainter;
    EditorLineBandPainter m_barsPainter;
    EditorScrollPhysics m_physics;
    TypewriterScrollPhysics m_typewriterPhysics;

    std::optional<QString> m_family;
    double m_fontSize = 16;
    QColor m_background{248, 248, 248};
    TextEditorSelectionMode m_selectionMode = TextEditorSelectionMode::drag;
    bool m_searchPadding = false;

    int m_applying = 0;
    bool m_applyingClickSelection = false;
    int m_preeditLength = 0;
    std::optional<EditorValue> m_lastValue;
    double m_keyboardBaseline = 0;
    bool m_lineCountCheckPending = false;
};
