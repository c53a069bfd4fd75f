/*
 * Edits plain text in a QTextEdit and keeps a controller, the caret follow, the line band and the
 * input method in step with it. User input runs inside an EditorEditScope, which reports to
 * finishEdit; a changed text then passes through the input rules and goes to the controller.
 * Values from the controller arrive in setValue, which writes the document with m_applying raised
 * so that the change handlers do not take it for input. Both paths end in onValueChanged, which
 * stores the value in m_lastValue and marks the mirror as the start for the next comparison.
 */
#include "editor/ui/EditorTextField.h"

#include "core/Os.h"
#include "core/ui/AppStyle.h"
#include "editor/EditorController.h"
#include "editor/EditorKeys.h"
#include "editor/MarkdownInputRules.h"
#include "editor/ui/EditorFieldEvents.h"
#include "editor/ui/EditorLineBandStrip.h"
#include "editor/ui/EditorTextFieldContextMenu.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QColor kDefaultBackground(248, 248, 248);

// The same text: shared data is not compared unit by unit.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

// EditorFieldLayout is a base and so is built before the member m_mirror: its constructor may keep
// the reference but must not read through it.
EditorTextField::EditorTextField(QWidget *parent)
    : QTextEdit(parent),
      EditorFieldLayout(*this, m_mirror),
      m_mirror(*document()),
      m_scope(this, [this] { return value(); },
              [this](const EditorEditScope::Changes &changes) { finishEdit(changes); }),
      m_follow(this, *this),
      m_ime(this,
            EditorImeGeometry::Hooks{
                [this] { return currentOs() == Os::Windows && isVisible() && hasFocus(); },
                [this] { return imeGeometry(); },
                [this] { return isComposing(); },
                [this](const ImeGeometry &g, bool sendSize, bool sendRect) { sendImeGeometry(g, sendSize, sendRect); },
            }),
      m_band(*viewport()),
      m_bandPainter(this, kDefaultBackground, true, false, EditorLineBandPainter::bandWidth),
      m_barsPainter(this, kDefaultBackground, false, true, EditorLineBandPainter::barWidth),
      m_physics([this]() -> std::optional<double> { return contentLimit(); }),
      m_typewriterPhysics(m_physics, [this](double oldOffset, double minExtent, double maxExtent) {
          return m_follow.correctForNewDimensions(oldOffset, minExtent, maxExtent);
      })
{
    setObjectName(QStringLiteral("editorTextField"));
    setAcceptRichText(false);
    // Undo and redo go to the controller in keyPressEvent; a history in the document would be a
    // second one beside it.
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(false);
    setCursorWidth(caretWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_InputMethodEnabled);
    document()->setDocumentMargin(0);
    // The strip at the left keeps the paragraph bars.
    m_strip = new EditorLineBandStrip(this);
    setViewportMargins(leftStripWidth, 0, 0, 0);

    connect(document(), &QTextDocument::contentsChange, this, &EditorTextField::onContentsChange);
    connect(this, &QTextEdit::cursorPositionChanged, this, &EditorTextField::onCursorMoved);
    // The anchor can move while the caret stays, so cursorPositionChanged alone would miss some
    // selection changes.
    connect(this, &QTextEdit::selectionChanged, this, &EditorTextField::onCursorMoved);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorTextField::onScrolled);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &EditorTextField::onScrollRangeChanged);
    if (QInputMethod *im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this, &EditorTextField::onMetricsChanged);
    // A keyboard that is already open counts as the baseline, so it is not taken for one that has
    // just grown.
    m_keyboardBaseline = keyboardInset();

    m_background = kDefaultBackground;
    setTextStyle(std::nullopt, m_fontSize);
    setBackgroundColor(m_background);
    afterFrame([this] { m_ime.start(); });
}

EditorTextField::~EditorTextField()
{
    m_ime.stop();
    // Qt itself would drop these connections in the QObject destructor, when this class's members
    // are already gone; a signal arriving before that would run a lambda on them.
    for (const QMetaObject::Connection &c : std::as_const(m_controllerConnections))
        disconnect(c);
}

void EditorTextField::setController(EditorController *controller)
{
    // The old controller is cut off first, so two controllers can't write to one field. Passing
    // null detaches the field and leaves its text as it is.
    for (const QMetaObject::Connection &c : std::as_const(m_controllerConnections))
        disconnect(c);
    m_controllerConnections.clear();
    m_controller = controller;
    if (!controller)
        return;
    m_controllerConnections.append(connect(controller, &EditorController::valueReplaced, this,
                                           [this](const EditorValue &value) { setValue(value); }));
    m_controllerConnections.append(connect(controller, &EditorController::focusRequested, this,
                                           [this] { setFocus(Qt::OtherFocusReason); }));
    setValue(controller->value());
}

// Configuration -------------------------------------------------------------------------------

void EditorTextField::setTextStyle(const std::optional<QString> &family, double fontSize)
{
    // An empty document counts as changed: the constructor passes the size already held in
    // m_fontSize, and the block format would otherwise not be set at the start.
    const bool sizeChanged = fontSize != m_fontSize || document()->isEmpty();
    m_family = family;
    // Zero, negative, infinite and NaN sizes fall back to 16, since the line height is computed
    // from this value.
    m_fontSize = fontSize > 0 && std::isfinite(fontSize) ? fontSize : 16;
    setFontSize(m_fontSize);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The platform's font stays second in the list, for characters the chosen family lacks.
    if (family && !family->isEmpty())
        font.setFamilies({*family, font.family()});
    // Sizes are logical pixels; a point is 4/3 of a logical pixel at 96 dpi.
    font.setPointSizeF(m_fontSize * 0.75);
    // The same font again would still have the toolkit lay the whole text out anew.
    if (!(document()->defaultFont() == font) || document()->isEmpty())
        document()->setDefaultFont(font);
    if (!(QWidget::font() == font))
        setFont(font);
    if (sizeChanged)
        applyBlockFormat();
    m_follow.forgetLineHeight();
    updateBand();
    updateBars();
}

void EditorTextField::applyBlockFormat()
{
    // Every block carries the same fixed line height; new blocks take it from the block they
    // split (insertParagraph keeps it so), so this runs once per font size, not per edit.
    QTextBlockFormat format;
    format.setLineHeight(m_fontSize * lineHeightFactor, QTextBlockFormat::FixedHeight);
    // Setting the format changes the document; the raised counter keeps onContentsChange from
    // taking that for an edit.
    ++m_applying;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.setBlockFormat(format);
    --m_applying;
}

void EditorTextField::setBackgroundColor(const QColor &color)
{
    m_background = color;
    // The painters get their colour when they are built, so a new colour needs new painters.
    m_bandPainter = EditorLineBandPainter(this, color, true, false, EditorLineBandPainter::bandWidth);
    m_barsPainter = EditorLineBandPainter(this, color, false, true, EditorLineBandPainter::barWidth);
    const AppTheme &theme = currentAppTheme();
    // The selection colour is written with its alpha (HexArgb), which HexRgb would drop; the
    // background goes without one.
    setStyleSheet(QStringLiteral("QTextEdit { border: none; padding: 0px; background: %1; color: #000000;"
                                 " selection-background-color: %2; selection-color: #000000; }")
                      .arg(color.name(QColor::HexRgb), theme.primaryTint.name(QColor::HexArgb)));
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    viewport()->update();
    updateBars();
}

void EditorTextField::setSelectionMode(TextEditorSelectionMode mode)
{
    // Without this return, setting click mode again would start a running click selection over.
    if (mode == m_selectionMode)
        return;
    m_selectionMode = mode;
    if (mode == TextEditorSelectionMode::click)
        m_touch.startClickSelection(selection());
    else
        m_touch.endClickSelection();
}

// Text ----------------------------------------------------------------------------------------

TextSelection EditorTextField::selection() const
{
    const QTextCursor c = textCursor();
    return {c.anchor(), c.position()};
}

EditorValue EditorTextField::value() const
{
    return {text(), selection(), TextRange::empty()};
}

// Qt keeps preedit text out of the document, so value() does not contain it. The composing range
// shows where it stands: caret 5 with three preedit characters gives 5 to 8, which may reach past
// the end of the text.
EditorValue EditorTextField::followValue() const
{
    EditorValue v = value();
    if (m_preeditLength > 0) {
        const int p = textCursor().position();
        v.composing = {p, p + m_preeditLength};
    }
    return v;
}

// Does not notify the controller or emit valueEdited: the value comes from the program, and
// reporting it as an edit would send it round in a circle.
void EditorTextField::setValue(const EditorValue &value)
{
    m_scope.flushImplicit();
    // Clamped to the new text, as the write will do as well; so a selection past the end compares
    // equal when the same value comes again.
    const TextSelection wanted = value.selection.clampedTo(value.text.size());
    const bool textChanged = !sameText(value.text, text());
    // A value the field already shows ends here, with no write, no scrolling and no call to the
    // follow.
    if (!textChanged && wanted == selection()) {
        m_scope.rebase();
        return;
    }
    applyToDocument(value);
    // Comes after the write, so that the next edit is measured from the value now shown and this
    // change is not reported as the user's.
    m_scope.rebase();
    ensureCursorVisible();
    onValueChanged(followValue());
    if (m_searchPadding)
        ensureSelectionInsidePadding();
    updateBand();
    if (textChanged)
        updateBars();
}

void EditorTextField::applyToDocument(const EditorValue &target)
{
    // A counter and not a flag, because setFieldSelection raises it again inside; a flag would be
    // cleared there while the write is still under way.
    ++m_applying;
    m_mirror.show(target.text, [&] { setFieldSelection(target.selection); });
    --m_applying;
}

void EditorTextField::setFieldSelection(const TextSelection &selection)
{
    const TextSelection s = selection.clampedTo(text().size());
    QTextCursor c = textCursor();
    // Base and extent are both compared, so a selection with the same ends but the other direction
    // is still set.
    if (c.anchor() == s.base && c.position() == s.extent)
        return;
    ++m_applying;
    selectInField(s);
    --m_applying;
}

// Does not raise m_applying, so a caller within an edit scope has the move reported as the user's;
// setFieldSelection raises it around this call for moves made by the program.
void EditorTextField::selectInField(const TextSelection &selection)
{
    QTextCursor c = textCursor();
    // The first call moves anchor and position together, the second just the position. The base
    // may lie after the extent, which gives a backward selection.
    c.setPosition(selection.base);
    c.setPosition(selection.extent, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void EditorTextField::insertAsEdit(const QString &s)
{
    // An own scope, because this can also be called outside an input event; the insertion and the
    // caret move are then taken as one edit.
    EditorEditScope::Guard scope(m_scope);
    QTextCursor c = textCursor();
    // Inserted as typed: the document turns "\r\n" and "\r" into one line end.
    c.insertText(s);
    setTextCursor(c);
    ensureCursorVisible();
}

void EditorTextField::insertParagraph()
{
    // The new block takes this block's format: the line height stays on every line.
    QTextCursor c = textCursor();
    c.insertBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

void EditorTextField::pastePlainText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    const QString text = clipboard->text();
    if (!text.isEmpty())
        insertAsEdit(text);
}

// Edits ---------------------------------------------------------------------------------------

void EditorTextField::finishEdit(const EditorEditScope::Changes &changes)
{
    if (changes.document) {
        takeUserValue(changes.before);
        updateBand();
        updateBars();
    } else if (!(selection() == changes.before.selection)) {
        // Just the selection moved: the input rules are not run and the bars are not redrawn, but
        // the controller, the follow and the listeners still hear of it.
        const EditorValue now = value();
        notifyController(now, false);
        onValueChanged(followValue());
        Q_EMIT valueEdited(now);
        updateBand();
    }
    // Makes up for the call that onScrollRangeChanged put off during the event. It must come after
    // the edit is taken, since the follow learns of the edit in onValueChanged.
    if (changes.scrollRange)
        onScrollRangeChanged();
}

// Takes a finished text edit in order: find the changed range, run the rules, write their result
// back if it differs, tell the controller, then the follow and the listeners. A null hint means
// the range is not known.
void EditorTextField::takeUserValue(const EditorValue &before)
{
    const EditorValue proposed = value();
    // What the edit left alone: the rules, the follow and the line index compare only around it.
    const std::optional<ChangedRange> known = m_mirror.knownChangeFrom(before.text);
    const ChangedRange *hint = known ? &*known : nullptr;
    // Without a "\r" anywhere in the text (the mirror counts them) the line-ending rule has
    // nothing to do, and the text is not scanned for one.
    const EditorValue ruled = m_mirror.blocksAreLines() ? continueListOnEdit(before, proposed, hint)
                                                        : applyEditorInputRules(before, proposed, hint);
    // Usually the rules hand the proposed value back: same text data, no comparison needed.
    const bool sameAsProposed = sameText(ruled.text, proposed.text) && ruled.selection == proposed.selection
        && ruled.composing == proposed.composing;
    if (!sameAsProposed)
        applyToDocument(ruled);
    // Read back from the field and not copied from the rules' result, because the write clamps the
    // selection.
    const EditorValue now = value();
    if (m_controller && !m_controller->isClosed()) {
        // The known range describes what was typed, not what the rules made of it. A value altered
        // by the rules therefore goes without it, as a command; a plain one goes with the range
        // when there is one.
        if (!sameAsProposed)
            m_controller->applyCommand(now);
        else if (known)
            m_controller->onTextChanged(now, *known);
        else
            m_controller->onTextChanged(now);
        checkLineCountAfterFrame();
    }
    onValueChanged(followValue());
    Q_EMIT valueEdited(now);
}

void EditorTextField::checkLineCountAfterFrame()
{
    // The outline is parsed again when the line count changed: that reads the whole text, so
    // it waits until the edit is on the screen.
    if (!isVisible()) {
        // A hidden field is not painted, and the pending flag is picked up in paintEvent, so the
        // check runs at once.
        runLineCountCheck();
        return;
    }
    // The next paintEvent takes the flag over; if the field is hidden before that, hideEvent runs
    // the check.
    m_lineCountCheckPending = true;
}

void EditorTextField::runLineCountCheck()
{
    // Cleared first, so a check run from hideEvent is not run again by a later paint.
    m_lineCountCheckPending = false;
    if (m_controller && !m_controller->isClosed())
        m_controller->onLineCountChanged();
}

void EditorTextField::notifyController(const EditorValue &value, bool asCommand)
{
    if (!m_controller || m_controller->isClosed())
        return;
    if (asCommand)
        m_controller->applyCommand(value);
    else
        m_controller->onTextChanged(value);
}

void EditorTextField::onContentsChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (m_applying)
        return;
    if (!m_scope.isOpen()) {
        // A change from outside any event: the value before it is the last one taken.
        m_scope.documentChanging(valueBeforeChange());
    } else {
        // The open scope works from the value at its start, so an empty one is passed and the text
        // is not read here.
        m_scope.documentChanging(EditorValue{});
    }
    // The mirror takes the change after valueBeforeChange has been asked; the other way round,
    // that value could already hold the new text.
    m_mirror.take(position, added);
}

void EditorTextField::onCursorMoved()
{
    // Inside a scope finishEdit compares the selections itself at the end, so the steps between
    // are not reported one by one.
    if (m_applying || m_scope.isOpen())
        return;
    m_scope.cursorMoved(valueBeforeChange());
}

// The caret has already moved when this runs. If the text is still that of m_lastValue, the
// selection stored there is the one before the move: with 3 stored and the caret now at 4, the
// result has 3. With another text the current selection stays.
EditorValue EditorTextField::valueBeforeChange() const
{
    EditorValue before = value();
    if (m_lastValue && sameText(m_lastValue->text, before.text))
        before.selection = m_lastValue->selection;
    return before;
}

bool EditorTextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            // Accepting the override makes Qt deliver the keys to keyPressEvent, instead of
            // triggering an application shortcut bound to them.
            event->accept();
            return true;
        }
    }
    if (!isEditEvent(event->type()))
        return QTextEdit::event(event);
    // The scope covers the whole event, so all text and caret changes made while handling it come
    // to finishEdit together.
    EditorEditScope::Guard scope(m_scope);
    return QTextEdit::event(event);
}

// A scroll area gets the events of its viewport here and not in event(), so mouse input and drops
// need a scope of their own.
bool EditorTextField::viewportEvent(QEvent *event)
{
    if (!isEditEvent(event->type()))
        return QTextEdit::viewportEvent(event);
    EditorEditScope::Guard scope(m_scope);
    return QTextEdit::viewportEvent(event);
}

void EditorTextField::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo)) {
        if (m_controller)
            m_controller->undo();
        // Accepted even without a controller, so the key does not travel on to the parent widget.
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        if (m_controller)
            m_controller->redo();
        event->accept();
        return;
    }
    // Stands before toEditorKey, so handleEditorKey does not get this key. A list is continued
    // later, when takeUserValue runs the input rules on the new line.
    if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        insertParagraph();
        event->accept();
        return;
    }
    const EditorKeyEvent key = toEditorKey(event);
    if (key.key != EditorKey::Other) {
        if (m_controller) {
            // With a controller its answer decides; a key it does not handle falls through to
            // QTextEdit.
            if (m_controller->handleEditorKey(key)) {
                event->accept();
                return;
            }
        } else {
            const EditorKeyResult result = handleEditorKey(value(), key);
            if (result.action == EditorKeyResult::Action::Paste) {
                pastePlainText();
                event->accept();
                return;
            }
            if (result.action == EditorKeyResult::Action::Indent) {
                // Without an edit there is nothing to indent, but the key is still accepted and so
                // does not reach QTextEdit.
                if (result.edit) {
                    applyToDocument(*result.edit);
                    // The event's scope is still open. Rebasing keeps it from taking the indented
                    // text as a second edit, which is why the follow, the signal and the painting
                    // are served by hand here.
                    m_scope.rebase();
                    onValueChanged(followValue());
                    Q_EMIT valueEdited(value());
                    updateBand();
                    updateBars();
                }
                event->accept();
                return;
            }
        }
    }
    QTextEdit::keyPressEvent(event);
}

void EditorTextField::inputMethodEvent(QInputMethodEvent *event)
{
    // The base class goes first: it inserts any commit string, so the caret position passed to the
    // follow below already includes it. An empty preedit string brings the length back to 0.
    QTextEdit::inputMethodEvent(event);
    m_preeditLength = int(event->preeditString().size());
    if (m_preeditLength > 0)
        m_follow.onComposing(textCursor().position());
    refreshImeAfterCaretMove();
}

bool EditorTextField::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void EditorTextField::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    // Just the plain text is taken, so formatting from the source does not enter the document.
    insertAsEdit(source->text());
}

QMimeData *EditorTextField::createMimeDataFromSelection() const
{
    // The exact text of the selection: no space for a non-breaking space, no line end for U+2028.
    const TextSelection s = selection().clampedTo(text().size());
    // The caller becomes the owner of the returned data, as Qt expects from this override.
    auto *data = new QMimeData;
    data->setText(text().mid(s.start(), s.end() - s.start()));
    return data;
}

void EditorTextField::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = editorTextFieldContextMenu(*this, event->pos(), m_controller))
        menu->popup(event->globalPos());
}

// Painting ------------------------------------------------------------------------------------

void EditorTextField::paintEvent(QPaintEvent *event)
{
    // Painting only paints: every update is asked for where the state changes.
    {
        // The block ends this painter before QTextEdit opens its own on the same viewport; two
        // active painters on one widget are not allowed. Painting first also puts the band beneath
        // the text.
        QPainter painter(viewport());
        m_band.paint(painter, bandRect(), EditorLineBandPainter::shade(m_background, EditorLineBandPainter::bandShade));
    }
    QTextEdit::paintEvent(event);
    m_ime.framePainted();
    if (m_lineCountCheckPending) {
        m_lineCountCheckPending = false;
        // Put off to the event loop, because the check calls into the controller and reads the
        // whole text, which would hold up this frame.
        afterFrame([this] { runLineCountCheck(); });
    }
}

std::optional<QRectF> EditorTextField::bandRect() const
{
    return m_bandPainter.bandRect(QSizeF(viewport()->size()), 0, text(), selection(), hasFocus());
}

void EditorTextField::updateBand()
{
    m_band.moveTo(bandRect());
}

void EditorTextField::updateBars()
{
    if (m_strip)
        m_strip->update();
}

void EditorTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    const QRect vr = viewport()->geometry();
    // The strip lies in the left viewport margin, outside the viewport, so Qt does not move it
    // along and it must be placed again on each resize.
    if (m_strip)
        m_strip->setGeometry(vr.left() - leftStripWidth, vr.top(), leftStripWidth, vr.height());
    updateBand();
    updateBars();
}

void EditorTextField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    m_ime.start();
    updateBand();
}

void EditorTextField::hideEvent(QHideEvent *event)
{
    QTextEdit::hideEvent(event);
    if (m_lineCountCheckPending)
        runLineCountCheck();
}

void EditorTextField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    if (m_controller && !m_controller->isClosed())
        m_controller->onEditorFocusLost();
    updateBand();
}

// Scrolling -----------------------------------------------------------------------------------

double EditorTextField::scrollOffset() const
{
    return verticalScrollBar()->value();
}

double EditorTextField::maxScrollExtent() const
{
    return verticalScrollBar()->maximum();
}

double EditorTextField::viewportHeight() const
{
    return viewport()->height();
}

void EditorTextField::jumpTo(double offset)
{
    // The scroll bar holds whole pixels, so rounding can land up to half a pixel past a limit:
    // 120.5 becomes 121. pullBack tolerates exactly that much, so a correction does not set off
    // another one.
    verticalScrollBar()->setValue(int(std::lround(offset)));
}

void EditorTextField::onScrolled()
{
    // A correction changes the scroll bar and so enters this method again; the inner call finds
    // the offset within the limit and goes on to the updates.
    clampToContentLimit();
    updateBand();
    updateBars();
    m_ime.start();
}

void EditorTextField::onScrollRangeChanged()
{
    // Within an event the edit is taken first; the correction then sees its armed anchor.
    if (m_scope.deferScrollRangeChange())
        return;
    // With the follow inactive, the scroll position is left to QTextEdit when the range changes.
    if (!m_follow.isActive())
        return;
    if (const auto to = m_typewriterPhysics.jumpForNewDimensions(scrollOffset(), minScrollExtent(), maxScrollExtent()))
        jumpTo(*to);
}

// setValue calls this after ensureCursorVisible, which may leave the caret right at an edge; this
// moves it further in. The caret rectangle is in viewport coordinates, so that earlier scroll is
// already part of it.
void EditorTextField::ensureSelectionInsidePadding()
{
    const double vh = viewportHeight();
    const std::optional<QRectF> caret = caretRectAt(selection().extent);
    if (vh <= 0 || !caret)
        return;
    const double pad = vh * searchPaddingFraction;
    if (const auto to = EditorScrollPhysics::revealWithPadding(scrollOffset(), caret->top(), caret->bottom(), vh, pad))
        jumpTo(*to);
}

double EditorTextField::contentLimit() const
{
    // The active follow counts as the typewriter mode, where the whole scroll range may be used.
    return EditorScrollPhysics::contentLimit(viewportHeight(), m_follow.isActive(), maxScrollExtent(), text().isEmpty(),
                                             textBottom(), preferredLineHeight());
}

void EditorTextField::clampToContentLimit()
{
    if (m_controller && m_controller->isClosed())
        return;
    if (!isEditorPaneVisible())
        return;
    if (const std::optional<double> limit = m_physics.pullBack(scrollOffset(), maxScrollExtent()))
        jumpTo(*limit);
}

bool EditorTextField::isEditorPaneVisible() const
{
    return isVisible() && (!m_controller || m_controller->isEditorVisible());
}

bool EditorTextField::tapBelowTextMovesCaretToEnd(QPointF viewportPos)
{
    if (!isLaidOut() || text().isEmpty())
        return false;
    // Both sides in content coordinates (the scroll offset included).
    if (!EditorTouchInput::isBelowText(viewportPos.y() + scrollOffset(), textBottom(), preferredLineHeight()))
        return false;
    {
        // The scope ends with this block, so the caret move has been taken before the scroll
        // offset is checked against the limit.
        EditorEditScope::Guard scope(m_scope);
        QTextCursor c = textCursor();
        c.setPosition(int(text().size()));
        setTextCursor(c);
    }
    clampToContentLimit();
    return true;
}

// Caret follow --------------------------------------------------------------------------------

void EditorTextField::onValueChanged(const EditorValue &value)
{
    // A selection made by a click tap must not reach the follow. The value is still stored and the
    // mirror marked, or the next change would be measured from an older text.
    if (m_applyingClickSelection) {
        m_lastValue = value;
        m_mirror.mark();
        return;
    }
    const std::optional<EditorValue> previous = std::exchange(m_lastValue, value);
    // The input method needs new geometry when the caret end moved; a change of the base alone
    // does not count. Without a valid earlier selection there is nothing to compare, so it is
    // refreshed.
    if (!previous || !previous->selection.isValid() || !value.selection.isValid()
        || previous->selection.extent != value.selection.extent)
        refreshImeAfterCaretMove();
    // Must be asked before mark() below, which starts the tracking over.
    const std::optional<ChangedRange> known = previous ? m_mirror.knownChangeFrom(previous->text) : std::nullopt;
    m_follow.onValueChanged(previous, value, known ? &*known : nullptr);
    // Changes are tracked from the value taken now.
    m_mirror.mark();
}

// Taps ----------------------------------------------------------------------------------------

void EditorTextField::mousePressEvent(QMouseEvent *event)
{
    // The selection before the press moved the caret: a swipe on a phone puts it back.
    m_touch.pointerDown(event->position(), selection(), !isDesktop());
    QTextEdit::mousePressEvent(event);
}

void EditorTextField::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    // Runs after the base class, so that it is given the selection this move has just extended.
    m_touch.pointerMove(event->position(), selection(), !isDesktop());
}

void EditorTextField::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    const QPointF position = event->position();
    if (const std::optional<EditorTouchInput::Touch> touch = m_touch.release(!isDesktop())) {
        // The step runs after the event is gone, so it captures copies of the touch and the
        // position.
        afterFrame([this, touch = *touch, position] {
            // Checked when the step runs and not when it is queued: the controller may be closed
            // or the pane hidden in between.
            if ((m_controller && m_controller->isClosed()) || !isEditorPaneVisible() || touch.rangeSelected)
                return;
            // A selection to restore goes before the tap, so one touch does not both put the old
            // selection back and send the caret to the end.
            if (const std::optional<TextSelection> restore = touch.selectionToRestore(selection())) {
                EditorEditScope::Guard scope(m_scope);
                selectInField(restore->clampedTo(text().size()));
            } else if (touch.isTap()) {
                tapBelowTextMovesCaretToEnd(position);
            }
        });
    }
    onPointerUp();
}

void EditorTextField::onPointerUp()
{
    if (m_touch.pointerUp())
        return;
    if (m_selectionMode == TextEditorSelectionMode::click)
        afterFrame([this] { applyClickSelection(); });
    if (!m_follow.isActive()) {
        refreshImeAfterCaretMove();
        return;
    }
    m_follow.onTap(isDesktop());
}

void EditorTextField::applyClickSelection()
{
    const std::optional<TextSelection> range = m_touch.clickTap(selection());
    if (!range)
        return;
    // The flag is raised outside the inner block on purpose: the edit is finished when the guard
    // goes out of scope, and onValueChanged must still see the flag then.
    m_applyingClickSelection = true;
    {
        EditorEditScope::Guard scope(m_scope);
        selectInField(*range);
    }
    m_applyingClickSelection = false;
}

double EditorTextField::keyboardInset() const
{
    const QInputMethod *im = QGuiApplication::inputMethod();
    // Without an input method the inset is 0, the same as for a closed keyboard.
    return im ? im->keyboardRectangle().height() : 0;
}

void EditorTextField::onMetricsChanged()
{
    const double inset = keyboardInset();
    const bool grew = inset > m_keyboardBaseline + 0.5;
    // Stored on every change, also on shrinking, so the next opening counts again. Insets of 0,
    // 120 and 300 grow twice; going back to 0 just lowers the baseline.
    m_keyboardBaseline = inset;
    if (grew && hasFocus())
        m_follow.onKeyboardGrew();
}

// Input method geometry -----------------------------------------------------------------------

std::optional<EditorTextField::ImeGeometry> EditorTextField::imeGeometry() const
{
    return EditorImeGeometry::measure(*this, *this, selection(), int(text().size()), m_preeditLength > 0);
}

void EditorTextField::sendImeGeometry(const ImeGeometry &geometry, bool sendSize, bool sendRect)
{
    EditorImeGeometry::sendToInputMethod(geometry, sendSize, sendRect);
    Q_EMIT imeGeometrySent(sendSize, sendRect);
}

void EditorTextField::afterFrame(std::function<void()> step)
{
    // A zero timer runs the step from the event loop. With the field as its context, Qt drops the
    // step if the field is destroyed first, so steps may capture this.
    QTimer::singleShot(0, this, std::move(step));
}
