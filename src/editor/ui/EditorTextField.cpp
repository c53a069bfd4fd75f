#include "editor/ui/EditorTextField.h"

#include "core/Os.h"
#include "core/ui/AppStyle.h"
#include "editor/EditorController.h"
#include "editor/EditorKeys.h"
#include "editor/MarkdownInputRules.h"
#include "editor/ui/EditorLineBandStrip.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor kDefaultBackground(248, 248, 248);

EditorKeyEvent toEditorKey(const QKeyEvent *event)
{
    EditorKeyEvent key;
    const int k = event->key();
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab)
        key.key = EditorKey::Tab;
    else if (k == Qt::Key_V)
        key.key = EditorKey::V;
    key.phase = event->isAutoRepeat() ? KeyPhase::Repeat : KeyPhase::Down;
    const Qt::KeyboardModifiers m = event->modifiers();
    key.modifiers.ctrl = m.testFlag(Qt::ControlModifier);
    key.modifiers.meta = m.testFlag(Qt::MetaModifier);
    key.modifiers.alt = m.testFlag(Qt::AltModifier);
    key.modifiers.shift = m.testFlag(Qt::ShiftModifier) || k == Qt::Key_Backtab;
    return key;
}

// The same text: shared data is not compared unit by unit.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Events through which the user changes the text or the selection; each is one edit scope.
bool isEditEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return true;
    default:
        return false;
    }
}

} // namespace

EditorTextField::EditorTextField(QWidget *parent)
    : QTextEdit(parent),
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
      m_bandPainter(this, kDefaultBackground, true, false, EditorLineBandPainter::bandWidth),
      m_barsPainter(this, kDefaultBackground, false, true, EditorLineBandPainter::barWidth),
      m_physics([this]() -> std::optional<double> { return contentLimit(); }),
      m_typewriterPhysics(m_physics, [this](double oldOffset, double minExtent, double maxExtent) {
          return m_follow.correctForNewDimensions(oldOffset, minExtent, maxExtent);
      })
{
    setObjectName(QStringLiteral("editorTextField"));
    setAcceptRichText(false);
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
    connect(this, &QTextEdit::selectionChanged, this, &EditorTextField::onCursorMoved);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorTextField::onScrolled);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &EditorTextField::onScrollRangeChanged);
    if (QInputMethod *im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this, &EditorTextField::onMetricsChanged);
    m_keyboardBaseline = keyboardInset();

    m_background = kDefaultBackground;
    setTextStyle(std::nullopt, m_fontSize);
    setBackgroundColor(m_background);
    afterFrame([this] { m_ime.start(); });
}

EditorTextField::~EditorTextField()
{
    m_ime.stop();
    for (const QMetaObject::Connection &c : std::as_const(m_controllerConnections))
        disconnect(c);
}

void EditorTextField::setController(EditorController *controller)
{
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
    const bool sizeChanged = fontSize != m_fontSize || document()->isEmpty();
    m_family = family;
    m_fontSize = fontSize > 0 && std::isfinite(fontSize) ? fontSize : 16;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
    ++m_applying;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.setBlockFormat(format);
    --m_applying;
}

void EditorTextField::setBackgroundColor(const QColor &color)
{
    m_background = color;
    m_bandPainter = EditorLineBandPainter(this, color, true, false, EditorLineBandPainter::bandWidth);
    m_barsPainter = EditorLineBandPainter(this, color, false, true, EditorLineBandPainter::barWidth);
    const AppTheme &theme = currentAppTheme();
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
    if (mode == m_selectionMode)
        return;
    m_selectionMode = mode;
    if (mode == TextEditorSelectionMode::click) {
        const TextSelection s = selection();
        m_clickStartSet = s.isValid();
        m_clickStart = s.isValid() ? std::optional<int>(s.base) : std::nullopt;
    } else {
        m_clickStartSet = false;
        m_clickStart.reset();
    }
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

EditorValue EditorTextField::followValue() const
{
    EditorValue v = value();
    if (m_preeditLength > 0) {
        const int p = textCursor().position();
        v.composing = {p, p + m_preeditLength};
    }
    return v;
}

void EditorTextField::setValue(const EditorValue &value)
{
    m_scope.flushImplicit();
    const TextSelection wanted = value.selection.clampedTo(value.text.size());
    const bool textChanged = !sameText(value.text, text());
    if (!textChanged && wanted == selection()) {
        m_scope.rebase();
        return;
    }
    applyToDocument(value);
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
    ++m_applying;
    m_mirror.show(target.text, [&] { setFieldSelection(target.selection); });
    --m_applying;
}

void EditorTextField::setFieldSelection(const TextSelection &selection)
{
    const TextSelection s = selection.clampedTo(text().size());
    QTextCursor c = textCursor();
    if (c.anchor() == s.base && c.position() == s.extent)
        return;
    ++m_applying;
    c.setPosition(s.base);
    c.setPosition(s.extent, QTextCursor::KeepAnchor);
    setTextCursor(c);
    --m_applying;
}

void EditorTextField::insertAsEdit(const QString &s)
{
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
        const EditorValue now = value();
        notifyController(now, false);
        onValueChanged(followValue());
        Q_EMIT valueEdited(now);
        updateBand();
    }
    if (changes.scrollRange)
        onScrollRangeChanged();
}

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
    const EditorValue now = value();
    if (m_controller && !m_controller->isClosed()) {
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
        runLineCountCheck();
        return;
    }
    m_lineCountCheckPending = true;
}

void EditorTextField::runLineCountCheck()
{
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
        EditorValue before = value();
        if (m_lastValue && sameText(m_lastValue->text, before.text))
            before.selection = m_lastValue->selection;
        m_scope.documentChanging(before);
    } else {
        m_scope.documentChanging(EditorValue{});
    }
    m_mirror.take(position, added);
}

void EditorTextField::onCursorMoved()
{
    if (m_applying || m_scope.isOpen())
        return;
    EditorValue before = value();
    if (m_lastValue && sameText(m_lastValue->text, before.text))
        before.selection = m_lastValue->selection;
    m_scope.cursorMoved(before);
}

bool EditorTextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            event->accept();
            return true;
        }
    }
    if (!isEditEvent(event->type()))
        return QTextEdit::event(event);
    EditorEditScope::Guard scope(m_scope);
    return QTextEdit::event(event);
}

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
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        if (m_controller)
            m_controller->redo();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        insertParagraph();
        event->accept();
        return;
    }
    const EditorKeyEvent key = toEditorKey(event);
    if (key.key != EditorKey::Other) {
        if (m_controller) {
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
                if (result.edit) {
                    applyToDocument(*result.edit);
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
    insertAsEdit(source->text());
}

QMimeData *EditorTextField::createMimeDataFromSelection() const
{
    // The exact text of the selection: no space for a non-breaking space, no line end for U+2028.
    const TextSelection s = selection().clampedTo(text().size());
    auto *data = new QMimeData;
    data->setText(text().mid(s.start(), s.end() - s.start()));
    return data;
}

void EditorTextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    if (!menu)
        return;
    menu->setObjectName(QStringLiteral("editorContextMenu"));
    // Undo and redo belong to the controller's history.
    const QPointer<EditorController> controller = m_controller;
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-undo") || action->objectName() == QLatin1String("edit-redo")) {
            const bool undo = action->objectName() == QLatin1String("edit-undo");
            action->disconnect();
            action->setEnabled(controller && (undo ? controller->canUndo.get() : controller->canRedo.get()));
            connect(action, &QAction::triggered, this, [controller, undo] {
                if (controller)
                    undo ? controller->undo() : controller->redo();
            });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Painting ------------------------------------------------------------------------------------

void EditorTextField::paintEvent(QPaintEvent *event)
{
    // Painting only paints: every update is asked for where the state changes.
    {
        QPainter painter(viewport());
        const std::optional<QRectF> band =
            m_bandPainter.bandRect(QSizeF(viewport()->size()), 0, text(), selection(), hasFocus());
        if (band)
            painter.fillRect(*band, EditorLineBandPainter::shade(m_background, EditorLineBandPainter::bandShade));
        m_lastBand = band.value_or(QRectF());
    }
    QTextEdit::paintEvent(event);
    m_ime.framePainted();
    if (m_lineCountCheckPending) {
        m_lineCountCheckPending = false;
        afterFrame([this] { runLineCountCheck(); });
    }
}

void EditorTextField::updateBand()
{
    const std::optional<QRectF> band =
        m_bandPainter.bandRect(QSizeF(viewport()->size()), 0, text(), selection(), hasFocus());
    const QRectF next = band.value_or(QRectF());
    if (next == m_lastBand)
        return;
    if (!m_lastBand.isEmpty())
        viewport()->update(m_lastBand.toAlignedRect().adjusted(0, -1, 0, 1));
    if (!next.isEmpty())
        viewport()->update(next.toAlignedRect().adjusted(0, -1, 0, 1));
    m_lastBand = next;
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

// Laid-out text -------------------------------------------------------------------------------

bool EditorTextField::isLaidOut() const
{
    return viewport()->width() > 0 && document()->textWidth() > 0 && document()->documentLayout();
}

int EditorTextField::layoutTextLength() const
{
    return document()->characterCount() - 1;
}

namespace {

// The first index in [lo, hi) for which pred holds, pred false then true over the range; hi when
// it never holds.
template <typename Pred>
int firstIndexWhere(int lo, int hi, Pred pred)
{
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace

std::optional<QRectF> EditorTextField::caretRectAt(int offset) const
{
    QTextDocument *doc = document();
    const int position = std::clamp(offset, 0, doc->characterCount() - 1);
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    const int relative = position - block.position();
    // The last line starting at or before the position, found by bisection (a paragraph may hold
    // thousands of lines).
    const int after = firstIndexWhere(0, layout->lineCount(),
                                      [&](int i) { return layout->lineAt(i).textStart() > relative; });
    const QTextLine line = layout->lineAt(std::max(0, after - 1));
    const double x = line.cursorToX(relative);
    const double left = blockRect.left() + x - horizontalScrollBar()->value();
    const double top = blockRect.top() + line.y() - verticalScrollBar()->value();
    return QRectF(left, top, caretWidth, line.height());
}

double EditorTextField::preferredLineHeight() const
{
    return m_fontSize * lineHeightFactor;
}

int EditorTextField::paragraphIndexAt(const QString &text, int offset) const
{
    if (&text == &m_mirror.text())
        return m_mirror.paragraphIndexAt(offset);
    return EditorTextLayout::paragraphIndexAt(text, offset);
}


EditorLineBox EditorTextField::lineBoxOf(double blockTop, const QTextLine &line) const
{
    const double h = preferredLineHeight();
    const double top = blockTop + line.y() - verticalScrollBar()->value();
    const double centre = top + line.height() / 2;
    return h > 0 ? EditorLineBox{centre - h / 2, centre + h / 2} : EditorLineBox{top, top + line.height()};
}

QList<EditorLineBox> EditorTextField::laidOutLines(int start, int end, double top, double bottom) const
{
    // The lines the document laid out for the paragraph's blocks; no caret is measured. Within a
    // block the lines are found by bisection, so the cost follows the lines returned.
    QList<EditorLineBox> boxes;
    QTextDocument *doc = document();
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            break;
        const int count = layout->lineCount();
        if (count == 0)
            continue;
        const double blockTop = doc->documentLayout()->blockBoundingRect(block).top();
        const int from = start - block.position();
        // Lines ending at or before start are left out, except the block's last.
        const int first = std::max(firstIndexWhere(0, count - 1,
                                                   [&](int i) {
                                                       const QTextLine line = layout->lineAt(i);
                                                       return line.textStart() + line.textLength() > from;
                                                   }),
                                   firstIndexWhere(0, count, [&](int i) {
                                       return lineBoxOf(blockTop, layout->lineAt(i)).bottom >= top;
                                   }));
        for (int i = first; i < count; ++i) {
            const QTextLine line = layout->lineAt(i);
            if (block.position() + line.textStart() >= end)
                return boxes;
            const EditorLineBox box = lineBoxOf(blockTop, line);
            if (box.top > bottom)
                return boxes;
            if (boxes.isEmpty() || std::abs(boxes.last().top - box.top) > 0.5)
                boxes.append(box);
        }
    }
    return boxes;
}

QList<EditorLineBox> EditorTextField::paragraphLines(int start, int end) const
{
    const double inf = std::numeric_limits<double>::infinity();
    return paragraphLinesWithin(start, end, -inf, inf);
}

QList<EditorLineBox> EditorTextField::paragraphLinesWithin(int start, int end, double top, double bottom) const
{
    const int length = layoutTextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    QList<EditorLineBox> boxes;
    if (start < end)
        boxes = laidOutLines(start, end, top, bottom);
    if (boxes.isEmpty()) {
        if (const auto box = lineBoxAt(start); box && !(box->bottom < top || box->top > bottom))
            boxes.append(*box);
    }
    return boxes;
}

std::optional<EditorLineBox> EditorTextField::paragraphExtent(int start, int end) const
{
    const int length = layoutTextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    if (start >= end)
        return lineBoxAt(start);
    const double inf = std::numeric_limits<double>::infinity();
    const QList<EditorLineBox> head = laidOutLines(start, start + 1, -inf, inf);
    if (head.isEmpty())
        return lineBoxAt(start);
    // The last line holding a character before end.
    QTextDocument *doc = document();
    const QTextBlock block = doc->findBlock(end - 1);
    const QTextLayout *layout = block.layout();
    if (!block.isValid() || !layout || layout->lineCount() == 0)
        return head.first();
    const int relative = end - 1 - block.position();
    const int after = firstIndexWhere(0, layout->lineCount(),
                                      [&](int i) { return layout->lineAt(i).textStart() > relative; });
    const QTextLine last = layout->lineAt(std::max(0, after - 1));
    const EditorLineBox tail = lineBoxOf(doc->documentLayout()->blockBoundingRect(block).top(), last);
    return EditorLineBox{head.first().top, std::max(head.first().bottom, tail.bottom)};
}

QTextBlock EditorTextField::blockAtContentY(double y) const
{
    // Every line is at least one line height tall, so the block at y is at most y / line height
    // blocks down: the bisection stays within the laid-out part above y.
    QTextDocument *doc = document();
    const double lh = preferredLineHeight();
    const int last = doc->blockCount() - 1;
    int lo = 0;
    int hi = lh > 0 ? std::clamp(int(y / lh) + 1, 0, last) : last;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(mid)).top() <= y)
            lo = mid;
        else
            hi = mid - 1;
    }
    return doc->findBlockByNumber(lo);
}

int EditorTextField::firstOffsetWithTopAtLeast(double y) const
{
    // From the block at that height (and the one above it), the first line whose box top is at
    // least y: usually that line or the next.
    QTextDocument *doc = document();
    const int length = layoutTextLength();
    const double h = preferredLineHeight();
    const double scroll = verticalScrollBar()->value();
    QTextBlock block = blockAtContentY(std::max(0.0, y + scroll));
    if (block.isValid() && block.previous().isValid())
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QRectF rect = doc->documentLayout()->blockBoundingRect(block);
        if (!layout || layout->lineCount() == 0)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double top = rect.top() + line.y() - scroll;
            const double boxTop = h > 0 ? top + line.height() / 2 - h / 2 : top;
            if (boxTop >= y)
                return std::min(length, block.position() + line.textStart());
        }
    }
    return length;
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
    verticalScrollBar()->setValue(int(std::lround(offset)));
}

int EditorTextField::firstVisibleOffset() const
{
    const QTextBlock block = blockAtContentY(scrollOffset());
    const QTextLayout *layout = block.layout();
    if (!block.isValid() || !layout)
        return 0;
    const double y = scrollOffset() - document()->documentLayout()->blockBoundingRect(block).top();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (line.y() + line.height() > y)
            return block.position() + line.textStart();
    }
    return block.position();
}

void EditorTextField::onScrolled()
{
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
    if (!m_follow.isActive())
        return;
    const double offset = scrollOffset();
    const double adjusted = m_typewriterPhysics.adjustForNewDimensions(offset, minScrollExtent(), maxScrollExtent());
    if (std::abs(adjusted - offset) >= 0.5)
        jumpTo(adjusted);
}

void EditorTextField::ensureSelectionInsidePadding()
{
    const double vh = viewportHeight();
    const std::optional<QRectF> caret = caretRectAt(selection().extent);
    if (vh <= 0 || !caret)
        return;
    const double pad = vh * searchPaddingFraction;
    if (caret->top() < pad)
        jumpTo(scrollOffset() - (pad - caret->top()));
    else if (caret->bottom() > vh - pad)
        jumpTo(scrollOffset() + (caret->bottom() - (vh - pad)));
}

double EditorTextField::measuredTextBottom() const
{
    // The height the document has laid out: the bottom of its last laid-out line (the document
    // has no margin). Measuring the last line itself would lay out the whole text.
    return document()->documentLayout()->documentSize().height();
}

double EditorTextField::contentLimit() const
{
    const double vh = viewportHeight();
    if (vh <= 0)
        return 0;
    if (m_follow.isActive())
        return maxScrollExtent();
    if (text().isEmpty())
        return 0;
    const double lh = preferredLineHeight();
    const double bottom = std::max(lineCount() * m_fontSize * lineHeightFactor, measuredTextBottom());
    const double limit = bottom + lh - vh;
    return limit > 0 ? limit : 0;
}

void EditorTextField::clampToContentLimit()
{
    if (m_controller && m_controller->isClosed())
        return;
    if (!isEditorPaneVisible())
        return;
    const double limit = m_physics.effectiveMaximum(maxScrollExtent());
    if (scrollOffset() > limit + 0.5)
        jumpTo(limit);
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
    const double textBottom = std::max(m_fontSize * lineHeightFactor * lineCount(), measuredTextBottom());
    if (viewportPos.y() + scrollOffset() <= textBottom + preferredLineHeight() / 2)
        return false;
    {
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
    if (m_applyingClickSelection) {
        m_lastValue = value;
        m_mirror.mark();
        return;
    }
    const std::optional<EditorValue> previous = std::exchange(m_lastValue, value);
    if (!previous || !previous->selection.isValid() || !value.selection.isValid()
        || previous->selection.extent != value.selection.extent)
        refreshImeAfterCaretMove();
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
    m_touch.pointerMove(event->position(), selection(), !isDesktop());
}

void EditorTextField::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    const QPointF position = event->position();
    if (isDesktop()) {
        // A drag keeps what it selected; only a tap below the text moves the caret to the end.
        if (!m_touch.isDragging()) {
            afterFrame([this, position] {
                if ((m_controller && m_controller->isClosed()) || !isEditorPaneVisible())
                    return;
                tapBelowTextMovesCaretToEnd(position);
            });
        }
    } else {
        touchUp(position);
    }
    onPointerUp();
}

void EditorTextField::touchUp(QPointF position)
{
    const EditorTouchInput::Touch touch = m_touch.takeTouch();
    afterFrame([this, touch, position] {
        if ((m_controller && m_controller->isClosed()) || !isEditorPaneVisible() || touch.rangeSelected)
            return;
        if (const std::optional<TextSelection> restore = touch.selectionToRestore(selection())) {
            EditorEditScope::Guard scope(m_scope);
            const TextSelection s = restore->clampedTo(text().size());
            QTextCursor c = textCursor();
            c.setPosition(s.base);
            c.setPosition(s.extent, QTextCursor::KeepAnchor);
            setTextCursor(c);
        } else if (touch.isTap()) {
            tapBelowTextMovesCaretToEnd(position);
        }
    });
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
    const TextSelection s = selection();
    if (!s.isValid())
        return;
    if (!m_clickStartSet) {
        m_clickStart = s.base;
        m_clickStartSet = true;
        return;
    }
    const int tapped = s.base;
    if (!m_clickStart || tapped == *m_clickStart)
        return;
    const int from = std::min(tapped, *m_clickStart);
    const int to = std::max(tapped, *m_clickStart);
    m_applyingClickSelection = true;
    {
        EditorEditScope::Guard scope(m_scope);
        QTextCursor c = textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    m_applyingClickSelection = false;
    m_clickStart.reset();
    m_clickStartSet = false;
}

double EditorTextField::keyboardInset() const
{
    const QInputMethod *im = QGuiApplication::inputMethod();
    return im ? im->keyboardRectangle().height() : 0;
}

void EditorTextField::onMetricsChanged()
{
    const double inset = keyboardInset();
    const bool grew = inset > m_keyboardBaseline + 0.5;
    m_keyboardBaseline = inset;
    if (grew && hasFocus())
        m_follow.onKeyboardGrew();
}

// Input method geometry -----------------------------------------------------------------------

std::optional<EditorTextField::ImeGeometry> EditorTextField::imeGeometry() const
{
    if (!isLaidOut() || width() <= 0 || height() <= 0)
        return std::nullopt;
    const TextSelection s = selection();
    if (!s.isValid())
        return std::nullopt;
    ImeGeometry g;
    g.size = QSizeF(size());
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    g.transform = QTransform::fromTranslate(origin.x(), origin.y());
    QRectF rect;
    if (m_preeditLength > 0)
        rect = inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    if (rect.isEmpty() || !std::isfinite(rect.width())) {
        const std::optional<QRectF> caret = caretRectAt(std::clamp(s.extent, 0, int(text().size())));
        if (!caret)
            return std::nullopt;
        rect = caret->translated(viewport()->pos());
    }
    g.rect = rect;
    return g;
}

void EditorTextField::sendImeGeometry(const ImeGeometry &geometry, bool sendSize, bool sendRect)
{
    QInputMethod *im = QGuiApplication::inputMethod();
    if (im && sendSize) {
        im->setInputItemTransform(geometry.transform);
        im->setInputItemRectangle(QRectF(QPointF(0, 0), geometry.size));
    }
    if (im && sendRect)
        im->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImInputItemClipRectangle);
    Q_EMIT imeGeometrySent(sendSize, sendRect);
}

void EditorTextField::afterFrame(std::function<void()> step)
{
    QTimer::singleShot(0, this, std::move(step));
}
