#pragma once

#include "editor/EditorValue.h"
#include "editor/TextDiff.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class EditorTextLayout;
class QObject;

// How the field scrolls with the caret: typewriter keeps the caret's line in the vertical middle
// (centerOnTap behaves alike), document scrolls as usual.
enum class CaretScrollMode { typewriter, centerOnTap, document };
bool isTypewriterMode(CaretScrollMode mode);

// What the typewriter follow needs of the field: its laid-out text, its selection and its
// vertical scroll position.
class TypewriterFollowView
{
public:
    virtual ~TypewriterFollowView() = default;
    virtual const EditorTextLayout &textLayout() const = 0;
    virtual TextSelection selection() const = 0;
    virtual double scrollOffset() const = 0;
    virtual double maxScrollExtent() const = 0;
    virtual double viewportHeight() const = 0;
    virtual void jumpTo(double offset) = 0;
    // The software keyboard's height (0 without one).
    virtual double keyboardInset() const = 0;
    // The caret settled after a tap follow: the input method learns where it is.
    virtual void caretSettled() = 0;
};

// The typewriter caret mode: keeps the caret's line in the vertical middle of the viewport while
// the user types, moves the caret or taps. It predicts where the caret line goes from the text
// (caretLineShift), scrolls there at once, retries while the layout below has not grown yet, and
// checks its prediction once the new layout is known (a wrap moves the line too).
class TypewriterFollow
{
public:
    static constexpr int frameMs = 16;
    static constexpr int growthLoopFrames = 6;
    static constexpr int tapFollowMaxFrames = 45;
    static constexpr int keyboardWaitFrames = 20;
    static constexpr int stableFramesNeeded = 3;

    // Delayed steps run on context's event loop and stop when it goes.
    TypewriterFollow(QObject *context, TypewriterFollowView &view);
    ~TypewriterFollow();
    TypewriterFollow(const TypewriterFollow &) = delete;
    TypewriterFollow &operator=(const TypewriterFollow &) = delete;

    CaretScrollMode mode() const { return m_mode; }
    bool isActive() const { return isTypewriterMode(m_mode); }
    // Switching between a typewriter mode and document mode drops what the follow held;
    // entering a typewriter mode centres the caret line after the frame.
    void setMode(CaretScrollMode mode);

    // The field's value changed from previous (none at first) to value.
    // known is what the two texts share at least (the edit's range), when the field knows it.
    void onValueChanged(const std::optional<EditorValue> &previous, const EditorValue &value,
                        const ChangedRange *known = nullptr);
    // An input method composes at caret: nothing scrolls, the anchor follows the measured caret.
    void onComposing(int caret);
    // A tap (no drag) ended; desktop systems centre after the frame, phones wait for the keyboard.
    void onTap(bool desktop);
    // The software keyboard grew while the field has the focus.
    void onKeyboardGrew();
    // The font changed: the line height is measured again.
    void forgetLineHeight() { m_storedLineHeight = 0; }

    // The stored line height, else the layout's preferred one.
    double lineHeight() const;
    // The content-coordinate top of the line box at offset; none before layout.
    std::optional<double> caretLineTop(int offset) const;
    // Scrolls the line at offset to the vertical middle unless it is closer than threshold;
    // true when it scrolled.
    bool centerCaretLine(int offset, double threshold = 12);
    void scrollToCaretTarget(bool loop = true);
    // The scroll offset for new content dimensions while a layout check is pending; none leaves
    // the ordinary adjustment.
    std::optional<double> correctForNewDimensions(double oldOffset, double minExtent, double maxExtent);

    std::optional<double> anchor() const { return m_anchor; }
    std::optional<double> caretTarget() const { return m_caretTarget; }

private:
    void follow(const EditorValue &before, const EditorValue &after, bool duringTap, const ChangedRange *known);
    void armLayoutCorrection(std::optional<double> anchor, int textLength);
    void dropCorrection();
    void moveAnchorBy(int lines, int fromOffset);
    void startGrowthLoop();
    void growthStep(quint64 generation, int frames, double lastMax);
    void startTapFollow(bool waitForKeyboard);
    void tapFollowStep(quint64 generation, int frames, bool keyboardUp, double startInset, double lastInset,
                       double lastViewport, int stableFrames, bool waiting);
    void finishTapFollow();
    void later(int ms, std::function<void()> step);

    QPointer<QObject> m_context;
    TypewriterFollowView &m_view;
    CaretScrollMode m_mode = CaretScrollMode::document;
    std::optional<double> m_anchor;
    std::optional<double> m_caretTarget;
    double m_storedLineHeight = 0;
    quint64 m_followGeneration = 0;
    bool m_correctionPending = false;
    std::optional<double> m_correctionAnchor;
    std::optional<int> m_correctionLength;
    quint64 m_correctionGeneration = 0;
    bool m_tapFollowRunning = false;
    quint64 m_tapFollowGeneration = 0;
};
