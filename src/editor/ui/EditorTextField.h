#pragma once

#include "editor/EditorValue.h"
#include "editor/ui/EditorLineBandPainter.h"
#include "editor/ui/EditorScrollPhysics.h"
#include "editor/ui/EditorTextLayout.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTextEdit>
#include <QTransform>

#include <functional>
#include <optional>

#include "editor/EditorController.h"
class EditorLineBandStrip;
class QTimer;

// How the field scrolls with the caret: typewriter keeps the caret's line in the vertical middle
// (centerOnTap behaves alike), document scrolls as usual.
enum class CaretScrollMode { typewriter, centerOnTap, document };
// "CaretScrollMode." and the name.
QString caretScrollModeText(CaretScrollMode mode);
bool isTypewriterMode(CaretScrollMode mode);

// click: the first tap fixes the start of a range, the second its end. drag: ordinary selection.
enum class TextEditorSelectionMode { click, drag };
// "TextEditorSelectionMode." and the name.
QString textEditorSelectionModeText(TextEditorSelectionMode mode);

// The editor's multi-line Markdown field. The text it shows is kept exactly (non-breaking spaces,
// line separators and all): the document only mirrors it position for position. Every edit runs
// through the input rules and reaches the controller's history as one change; the field's own
// undo stack is off and the undo keys go to the controller. Around the toolkit field it adds the
// typewriter caret mode, the click selection mode, the paragraph band and bars, the scroll limit
// below the text, tap handling and the input method geometry on Windows.
class EditorTextField : public QTextEdit, public EditorTextLayout
{
    Q_OBJECT
public:
    static constexpr double lineHeightFactor = 1.6;
    static constexpr int leftStripWidth = 8;
    static constexpr double tapSlop = 12;
    static constexpr int caretWidth = 2;
    static constexpr int frameMs = 16;
    static constexpr int growthLoopFrames = 6;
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
    void setCaretScrollMode(CaretScrollMode mode);
    CaretScrollMode caretScrollMode() const { return m_caretMode; }
    void setSelectionMode(TextEditorSelectionMode mode);
    TextEditorSelectionMode selectionMode() const { return m_selectionMode; }
    // While a search query is active, a selection set from outside is brought to at least 40 % of
    // the viewport height away from the top and the bottom.
    void setSearchScrollPadding(bool on) { m_searchPadding = on; }
    bool searchScrollPadding() const { return m_searchPadding; }

    // Text ------------------------------------------------------------------------------------

    const QString &text() const { return m_text; }
    TextSelection selection() const;
    EditorValue value() const;
    // Shows value (the controller's side); only the part that differs is replaced.
    void setValue(const EditorValue &value);
    // Replaces the selection by s as a typed edit: input rules and history apply.
    void insertAsEdit(const QString &s);
    // Pastes the clipboard's plain text as one edit.
    void pastePlainText();
    int lineCount() const;
    // True while an input method composes text.
    bool isComposing() const { return m_preeditLength > 0; }

    // Laid-out text (EditorTextLayout) --------------------------------------------------------

    bool isLaidOut() const override;
    int layoutTextLength() const override;
    std::optional<QRectF> caretRectAt(int offset) const override;
    double preferredLineHeight() const override;
    int paragraphIndexAt(const QString &text, int offset) const override;

    // Scrolling -------------------------------------------------------------------------------

    double scrollOffset() const;
    double minScrollExtent() const { return 0; }
    double maxScrollExtent() const;
    double viewportHeight() const;
    void jumpTo(double offset);
    // The text offset at the top of the visible area.
    int firstVisibleOffset() const;

    // The line height: the stored one, else the font size times 1.6.
    double lineHeight() const;
    // The content-coordinate top of the line box at offset; none before layout.
    std::optional<double> caretLineTop(int offset) const;
    // Scrolls the line at offset to the vertical middle unless it is closer than threshold;
    // true when it scrolled.
    bool centerCaretLine(int offset, double threshold = 12);
    void scrollToCaretTarget(bool loop = true);
    std::optional<double> anchor() const { return m_anchor; }
    std::optional<double> caretTarget() const { return m_caretTarget; }
    std::optional<int> clickStart() const { return m_clickStartSet ? m_clickStart : std::nullopt; }

    // The largest scroll offset the user may reach: one line height below the last line in
    // document mode, the ordinary maximum in the typewriter modes.
    double contentLimit() const;
    void clampToContentLimit();
    // A tap lower than half a line below the text moves the caret to the end; true when it did.
    bool tapBelowTextMovesCaretToEnd(QPointF viewportPos);
    const EditorScrollPhysics &scrollPhysics() const { return m_physics; }

    // Input method geometry (sent on Windows only) ----------------------------------------------

    struct ImeGeometry
    {
        QSizeF size;
        QTransform transform;
        QRectF rect;
        bool operator==(const ImeGeometry &) const = default;
    };
    std::optional<ImeGeometry> imeGeometry() const;
    void syncImeGeometry(bool forceAll, bool forceRect);
    void refreshImeAfterCaretMove();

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
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class EditScope;
    friend class EditScope;

    struct ImeCache
    {
        std::optional<QSizeF> size;
        std::optional<QTransform> transform;
        std::optional<QRectF> rect;
    };

    struct TouchState
    {
        std::optional<QPointF> downPosition;
        std::optional<TextSelection> selectionAtDown;
        bool moved = false;
        bool verticalDrag = false;
        bool rangeSelected = false;
    };

    void beginScope();
    void endScope();
    void openImplicitScope();
    void flushImplicitScope();
    void finishScope();
    void onContentsChange(int position, int removed, int added);
    void onCursorMoved();
    void resyncFromDocument();
    QString documentText(int position, int length) const;
    void applyToDocument(const EditorValue &target);
    void setFieldSelection(const TextSelection &selection);
    void takeUserValue(const EditorValue &before);
    void notifyController(const EditorValue &value, bool asCommand);
    void applyBlockFormat();
    void updateLayoutMetrics();
    void repaintAids();
    EditorValue followValue() const;
    bool isEditorPaneVisible() const;
    void afterFrame(std::function<void()> step);

    // Caret follow.
    void onValueChanged(const EditorValue &value);
    void followTextChange(const EditorValue &before, const EditorValue &after, bool duringTap);
    void armLayoutCorrection(std::optional<double> anchor, int textLength);
    void dropCorrection();
    std::optional<double> correctForNewDimensions(double oldOffset, double minExtent, double maxExtent);
    void onScrollRangeChanged();
    void startGrowthLoop();
    void growthStep(quint64 generation, int frames, double lastMax);
    void onPointerUp(QPointF position);
    void applyClickSelection();
    void startTapFollow(bool waitForKeyboard);
    void tapFollowStep(quint64 generation, int frames, bool keyboardUp, double startInset, double lastInset,
                       double lastViewport, int stableFrames, bool waiting);
    void finishTapFollow();
    double keyboardInset() const;
    void onMetricsChanged();
    void ensureSelectionInsidePadding();
    double measuredLastLineBottom() const;

    // Touch handling on phones.
    void touchDown(QPointF position);
    void touchMove(QPointF position);
    void touchUp(QPointF position);
    void startImeFrameLoop();
    void stopImeFrameLoop();

    QPointer<EditorController> m_controller;
    QList<QMetaObject::Connection> m_controllerConnections;
    EditorLineBandStrip *m_strip = nullptr;
    EditorLineBandPainter m_bandPainter;
    EditorLineBandPainter m_barsPainter;
    EditorScrollPhysics m_physics;
    TypewriterScrollPhysics m_typewriterPhysics;

    QString m_text;                 // the exact text; the document mirrors it
    int m_extraBreaks = 0;          // characters other than "\n" the document shows as a line end
    std::optional<QString> m_family;
    double m_fontSize = 16;
    QColor m_background{248, 248, 248};
    CaretScrollMode m_caretMode = CaretScrollMode::document;
    TextEditorSelectionMode m_selectionMode = TextEditorSelectionMode::drag;
    bool m_searchPadding = false;

    int m_scopeDepth = 0;
    bool m_implicitScope = false;
    quint64 m_implicitGeneration = 0;
    bool m_scopeDocChanged = false;
    bool m_scopeRangeChanged = false;
    EditorValue m_scopeBefore;
    int m_applying = 0;
    bool m_applyingClickSelection = false;
    int m_preeditLength = 0;
    QRectF m_lastBand;

    // Follow state.
    std::optional<EditorValue> m_lastValue;
    std::optional<double> m_anchor;
    double m_storedLineHeight = 0;
    std::optional<double> m_caretTarget;
    quint64 m_followGeneration = 0;
    bool m_correctionPending = false;
    std::optional<double> m_correctionAnchor;
    std::optional<int> m_correctionLength;
    quint64 m_correctionGeneration = 0;
    std::optional<int> m_clickStart;
    bool m_clickStartSet = false;
    bool m_tapFollowRunning = false;
    quint64 m_tapFollowGeneration = 0;
    double m_keyboardBaseline = 0;
    std::optional<QPointF> m_pointerDown;
    bool m_pointerMoved = false;
    TouchState m_touch;
    double m_lastScrollMax = 0;

    bool m_imeLoopRunning = false;
    quint64 m_imeRefreshGeneration = 0;
    ImeCache m_imeCache;
    QTimer *m_imeTimer = nullptr;
};
