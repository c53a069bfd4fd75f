#include "editor/ui/EditorTextField.h"

#include "core/Os.h"
#include "core/ui/AppStyle.h"
#include "editor/EditorController.h"
#include "editor/EditorKeys.h"
#include "editor/LineIndex.h"
#include "editor/MarkdownInputRules.h"
#include "editor/TextDiff.h"
#include "editor/ui/EditorLineBandStrip.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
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
#include <exception>

namespace {

// Characters that the document shows as a line end although the text holds no "\n" there.
bool isExtraBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

int countExtraBreaks(QStringView s)
{
    int n = 0;
    for (QChar c : s)
        n += isExtraBreak(c) ? 1 : 0;
    return n;
}

// The text as the document is given it, one position per unit: a "\r" becomes a paragraph
// separator of its own, so that "\r\n" stays two positions.
QString toDocumentText(QStringView s)
{
    QString out = s.toString();
    for (QChar &c : out) {
        if (c == u'\r')
            c = QChar::ParagraphSeparator;
    }
    return out;
}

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

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

QString caretScrollModeText(CaretScrollMode mode)
{
    switch (mode) {
    case CaretScrollMode::typewriter:
        return QStringLiteral("CaretScrollMode.typewriter");
    case CaretScrollMode::centerOnTap:
        return QStringLiteral("CaretScrollMode.centerOnTap");
    case CaretScrollMode::document:
        break;
    }
    return QStringLiteral("CaretScrollMode.document");
}

bool isTypewriterMode(CaretScrollMode mode)
{
    return mode == CaretScrollMode::typewriter || mode == CaretScrollMode::centerOnTap;
}

QString textEditorSelectionModeText(TextEditorSelectionMode mode)
{
    return mode == TextEditorSelectionMode::click ? QStringLiteral("TextEditorSelectionMode.click")
                                                  : QStringLiteral("TextEditorSelectionMode.drag");
}

// Collects what happens during one event (or one change from outside an event) so that it
// reaches the input rules and the controller once, when the event is over.
class EditorTextField::EditScope
{
public:
    explicit EditScope(EditorTextField &field) : m_field(field) { m_field.beginScope(); }
    ~EditScope() { m_field.endScope(); }
    EditScope(const EditScope &) = delete;
    EditScope &operator=(const EditScope &) = delete;

private:
    EditorTextField &m_field;
};

EditorTextField::EditorTextField(QWidget *parent)
    : QTextEdit(parent),
      m_bandPainter(this, m_background, true, false, EditorLineBandPainter::bandWidth),
      m_barsPainter(this, m_background, false, true, EditorLineBandPainter::barWidth),
      m_physics([this]() -> std::optional<double> { return contentLimit(); }),
      m_typewriterPhysics(m_physics, [this](double oldOffset, double minExtent, double maxExtent) {
          return correctForNewDimensions(oldOffset, minExtent, maxExtent);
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
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        clampToContentLimit();
        repaintAids();
        startImeFrameLoop();
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &EditorTextField::onScrollRangeChanged);
    if (QInputMethod *im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this, &EditorTextField::onMetricsChanged);
    m_keyboardBaseline = keyboardInset();

    setTextStyle(std::nullopt, m_fontSize);
    setBackgroundColor(m_background);
    afterFrame([this] { startImeFrameLoop(); });
}

EditorTextField::~EditorTextField()
{
    ++m_tapFollowGeneration;
    ++m_imeRefreshGeneration;
    stopImeFrameLoop();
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
    document()->setDefaultFont(font);
    setFont(font);
    if (sizeChanged)
        applyBlockFormat();
    m_storedLineHeight = 0;
    repaintAids();
}

void EditorTextField::applyBlockFormat()
{
    // Every block carries the same fixed line height; new blocks take it from the block they split.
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
    m_strip->update();
}

void EditorTextField::setCaretScrollMode(CaretScrollMode mode)
{
    if (mode == m_caretMode)
        return;
    const bool wasTypewriter = isTypewriterMode(m_caretMode);
    m_caretMode = mode;
    if (wasTypewriter == isTypewriterMode(mode))
        return;
    m_anchor.reset();
    m_caretTarget.reset();
    dropCorrection();
    ++m_followGeneration;
    if (isTypewriterMode(mode)) {
        afterFrame([this] {
            const TextSelection s = selection();
            if (!isTypewriterMode(m_caretMode) || !s.isValid())
                return;
            centerCaretLine(s.extent, 0);
            if (const auto top = caretLineTop(s.extent)) {
                m_anchor = top;
                m_caretTarget = top;
            }
        });
    }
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
    return {m_text, selection(), TextRange::empty()};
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

int EditorTextField::lineCount() const
{
    return m_extraBreaks == 0 ? document()->blockCount() : countLines(m_text);
}

void EditorTextField::setValue(const EditorValue &value)
{
    flushImplicitScope();
    const TextSelection wanted = value.selection.clampedTo(value.text.size());
    if (value.text == m_text && wanted == selection()) {
        if (m_scopeDepth > 0)
            m_scopeBefore = this->value();
        return;
    }
    applyToDocument(value);
    if (m_scopeDepth > 0) {
        m_scopeBefore = this->value();
        m_scopeDocChanged = false;
    }
    ensureCursorVisible();
    onValueChanged(followValue());
    if (m_searchPadding)
        ensureSelectionInsidePadding();
    repaintAids();
}

void EditorTextField::applyToDocument(const EditorValue &target)
{
    ++m_applying;
    if (target.text != m_text) {
        const ChangedRange range = changedRange(m_text, target.text);
        const int p = int(range.prefix);
        const int oldEnd = int(m_text.size() - range.suffix);
        const int newEnd = int(target.text.size() - range.suffix);
        const QStringView removed = QStringView(m_text).sliced(p, oldEnd - p);
        const QStringView inserted = QStringView(target.text).sliced(p, newEnd - p);
        m_extraBreaks += countExtraBreaks(inserted) - countExtraBreaks(removed);
        QTextCursor cursor(document());
        cursor.setPosition(p);
        cursor.setPosition(oldEnd, QTextCursor::KeepAnchor);
        cursor.insertText(toDocumentText(inserted));
        m_text = target.text;
        if (document()->characterCount() - 1 != m_text.size())
            qWarning().noquote() << "Editor field out of step: " + QString::number(document()->characterCount() - 1)
                                        + QStringLiteral(" / ") + QString::number(m_text.size());
    }
    setFieldSelection(target.selection);
    --m_applying;
}

void EditorTextField::setFieldSelection(const TextSelection &selection)
{
    const TextSelection s = selection.clampedTo(m_text.size());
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
    EditScope scope(*this);
    QTextCursor c = textCursor();
    // Inserted as typed: the document turns "\r\n" and "\r" into one line end.
    c.insertText(s);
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

// Edit scopes ---------------------------------------------------------------------------------

void EditorTextField::beginScope()
{
    flushImplicitScope();
    if (m_scopeDepth++ == 0) {
        m_scopeBefore = value();
        m_scopeDocChanged = false;
        m_scopeRangeChanged = false;
    }
}

void EditorTextField::endScope()
{
    if (m_scopeDepth <= 0)
        return;
    if (--m_scopeDepth > 0)
        return;
    try {
        finishScope();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Editor edit failed: " + QString::fromUtf8(e.what());
    } catch (...) {
        qWarning().noquote() << "Editor edit failed: unknown";
    }
}

void EditorTextField::openImplicitScope()
{
    // A change from outside any event (a menu action, another object): taken on the next turn.
    m_scopeDepth = 1;
    m_implicitScope = true;
    const quint64 generation = ++m_implicitGeneration;
    m_scopeBefore = m_lastValue ? EditorValue{m_lastValue->text, m_lastValue->selection, TextRange::empty()} : value();
    if (m_scopeBefore.text != m_text)
        m_scopeBefore = value();
    m_scopeDocChanged = false;
    m_scopeRangeChanged = false;
    QTimer::singleShot(0, this, [this, generation] {
        if (m_implicitScope && generation == m_implicitGeneration)
            flushImplicitScope();
    });
}

void EditorTextField::flushImplicitScope()
{
    // Taken before anything else happens to the field, so that no change is lost.
    if (!m_implicitScope)
        return;
    m_implicitScope = false;
    m_scopeDepth = 1;
    endScope();
}

void EditorTextField::finishScope()
{
    const EditorValue before = m_scopeBefore;
    const bool docChanged = std::exchange(m_scopeDocChanged, false);
    const bool rangeChanged = std::exchange(m_scopeRangeChanged, false);
    if (docChanged) {
        takeUserValue(before);
    } else if (!(selection() == before.selection)) {
        const EditorValue now = value();
        notifyController(now, false);
        onValueChanged(followValue());
        Q_EMIT valueEdited(now);
    }
    if (rangeChanged)
        onScrollRangeChanged();
    m_scopeBefore = value();
    repaintAids();
}

void EditorTextField::takeUserValue(const EditorValue &before)
{
    const EditorValue proposed = value();
    const EditorValue ruled = applyEditorInputRules(before, proposed);
    // Usually the rules hand the proposed value back: same text data, no comparison needed.
    const bool sameText = ruled.text.constData() == proposed.text.constData() && ruled.text.size() == proposed.text.size();
    const bool byRules = !(sameText && ruled.selection == proposed.selection && ruled.composing == proposed.composing)
        && !(ruled == proposed);
    if (byRules)
        applyToDocument(ruled);
    const EditorValue now = value();
    notifyController(now, byRules);
    if (m_controller)
        m_controller->onLineCountChanged();
    onValueChanged(followValue());
    Q_EMIT valueEdited(now);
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
    if (m_applying)
        return;
    if (m_scopeDepth == 0)
        openImplicitScope();
    m_scopeDocChanged = true;
    const int newLength = document()->characterCount() - 1;
    const int oldLength = int(m_text.size());
    // The reported range may run over the final paragraph end; what changed must add up.
    const int inserted = std::clamp(added, 0, std::max(0, newLength - position));
    const int taken = oldLength - newLength + inserted;
    if (position < 0 || position > oldLength || taken < 0 || position + taken > oldLength) {
        resyncFromDocument();
        return;
    }
    Q_UNUSED(removed);
    const QString piece = documentText(position, inserted);
    m_extraBreaks -= countExtraBreaks(QStringView(m_text).sliced(position, taken));
    m_text.replace(position, taken, piece);
}

void EditorTextField::resyncFromDocument()
{
    qWarning().noquote() << "Editor field text read again from its document";
    m_text = documentText(0, document()->characterCount() - 1);
    m_extraBreaks = 0;
}

QString EditorTextField::documentText(int position, int length) const
{
    if (length <= 0)
        return QString();
    QTextCursor c(document());
    c.setPosition(position);
    c.setPosition(position + length, QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    for (QChar &ch : s) {
        if (ch == QChar::ParagraphSeparator)
            ch = u'\n';
    }
    return s;
}

void EditorTextField::onCursorMoved()
{
    if (m_applying)
        return;
    if (m_scopeDepth == 0)
        openImplicitScope();
}

bool EditorTextField::event(QEvent *event)
{
    EditScope scope(*this);
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

bool EditorTextField::viewportEvent(QEvent *event)
{
    EditScope scope(*this);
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
                    m_scopeBefore = value();
                    onValueChanged(followValue());
                    Q_EMIT valueEdited(value());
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
    EditScope scope(*this);
    QTextEdit::inputMethodEvent(event);
    m_preeditLength = int(event->preeditString().size());
    if (m_preeditLength > 0 && isTypewriterMode(m_caretMode)) {
        // While composing nothing scrolls; the anchor follows the measured caret.
        dropCorrection();
        m_anchor = caretLineTop(textCursor().position());
    }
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
    const TextSelection s = selection().clampedTo(m_text.size());
    auto *data = new QMimeData;
    data->setText(m_text.mid(s.start(), s.end() - s.start()));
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
    {
        QPainter painter(viewport());
        const std::optional<QRectF> band =
            m_bandPainter.bandRect(QSizeF(viewport()->size()), 0, m_text, selection(), hasFocus());
        if (band)
            painter.fillRect(*band, EditorLineBandPainter::shade(m_background, EditorLineBandPainter::bandShade));
        m_lastBand = band.value_or(QRectF());
    }
    QTextEdit::paintEvent(event);
}

void EditorTextField::repaintAids()
{
    const std::optional<QRectF> band =
        m_bandPainter.bandRect(QSizeF(viewport()->size()), 0, m_text, selection(), hasFocus());
    const QRectF next = band.value_or(QRectF());
    if (next != m_lastBand) {
        viewport()->update(m_lastBand.toAlignedRect().adjusted(0, -1, 0, 1));
        viewport()->update(next.toAlignedRect().adjusted(0, -1, 0, 1));
        m_lastBand = next;
    }
    if (m_strip)
        m_strip->update();
}

void EditorTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    const QRect vr = viewport()->geometry();
    if (m_strip)
        m_strip->setGeometry(vr.left() - leftStripWidth, vr.top(), leftStripWidth, vr.height());
    repaintAids();
}

void EditorTextField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    startImeFrameLoop();
    viewport()->update();
    repaintAids();
}

void EditorTextField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    if (m_controller && !m_controller->isClosed())
        m_controller->onEditorFocusLost();
    viewport()->update();
    repaintAids();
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
    QTextLine line = layout->lineForTextPosition(relative);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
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
    if (&text == &m_text && m_extraBreaks == 0) {
        const QTextBlock block = document()->findBlock(std::clamp(offset, 0, int(m_text.size())));
        if (block.isValid())
            return block.blockNumber();
    }
    return EditorTextLayout::paragraphIndexAt(text, offset);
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
    return cursorForPosition(QPoint(0, 0)).position();
}

double EditorTextField::lineHeight() const
{
    if (m_storedLineHeight > 0)
        return m_storedLineHeight;
    return m_fontSize * lineHeightFactor;
}

std::optional<double> EditorTextField::caretLineTop(int offset) const
{
    if (!isLaidOut())
        return std::nullopt;
    const std::optional<EditorLineBox> box = EditorLineBandPainter::lineBoxAtOffset(*this, offset);
    if (!box)
        return std::nullopt;
    return scrollOffset() + box->top;
}

bool EditorTextField::centerCaretLine(int offset, double threshold)
{
    const double vh = viewportHeight();
    if (vh <= 0 || !isLaidOut())
        return false;
    const std::optional<EditorLineBox> box = EditorLineBandPainter::lineBoxAtOffset(*this, offset);
    if (!box || !std::isfinite(box->top) || !std::isfinite(box->height()))
        return false;
    const double middle = box->top + box->height() / 2;
    if (std::abs(middle - vh / 2) < threshold)
        return false;
    const double target = std::clamp(scrollOffset() + middle - vh / 2, 0.0, std::max(0.0, maxScrollExtent()));
    if (std::abs(target - scrollOffset()) < 0.5)
        return false;
    jumpTo(target);
    return true;
}

void EditorTextField::scrollToCaretTarget(bool loop)
{
    const double vh = viewportHeight();
    if (!m_caretTarget || vh <= 0)
        return;
    const double wanted = *m_caretTarget + lineHeight() / 2 - vh * 0.5;
    const double max = maxScrollExtent();
    const double clamped = std::clamp(wanted, minScrollExtent(), std::max(minScrollExtent(), max));
    if (std::abs(clamped - scrollOffset()) >= 0.5)
        jumpTo(clamped);
    if (loop && wanted > max + 0.5)
        startGrowthLoop();
}

void EditorTextField::startGrowthLoop()
{
    const quint64 generation = ++m_followGeneration;
    QTimer::singleShot(frameMs, this, [this, generation] { growthStep(generation, 0, -1); });
}

void EditorTextField::growthStep(quint64 generation, int frames, double lastMax)
{
    if (generation != m_followGeneration || !isTypewriterMode(m_caretMode) || !m_caretTarget || viewportHeight() <= 0)
        return;
    ++frames;
    scrollToCaretTarget(false);
    const double wanted = *m_caretTarget + lineHeight() / 2 - viewportHeight() * 0.5;
    const double max = maxScrollExtent();
    if (wanted <= max + 0.5 || max - lastMax <= 0.5 || frames >= growthLoopFrames)
        return;
    QTimer::singleShot(frameMs, this, [this, generation, frames, max] { growthStep(generation, frames, max); });
}

double EditorTextField::measuredLastLineBottom() const
{
    QTextDocument *doc = document();
    const QTextBlock last = doc->lastBlock();
    if (last.isValid()) {
        const QRectF blockRect = doc->documentLayout()->blockBoundingRect(last);
        const QTextLayout *layout = last.layout();
        if (layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineAt(layout->lineCount() - 1);
            return blockRect.top() + line.y() + line.height();
        }
    }
    if (const auto caret = caretRectAt(int(m_text.size())))
        return caret->bottom() + scrollOffset();
    return 0;
}

double EditorTextField::contentLimit() const
{
    const double vh = viewportHeight();
    if (vh <= 0)
        return 0;
    if (isTypewriterMode(m_caretMode))
        return maxScrollExtent();
    if (m_text.isEmpty())
        return 0;
    const double lh = preferredLineHeight() > 0 ? preferredLineHeight() : m_fontSize * lineHeightFactor;
    const double bottom = std::max(lineCount() * m_fontSize * lineHeightFactor, measuredLastLineBottom());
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
    if (!isLaidOut() || m_text.isEmpty())
        return false;
    // Both sides in content coordinates (the scroll offset included).
    const double textBottom = std::max(m_fontSize * lineHeightFactor * lineCount(), measuredLastLineBottom());
    if (viewportPos.y() + scrollOffset() <= textBottom + preferredLineHeight() / 2)
        return false;
    {
        EditScope scope(*this);
        QTextCursor c = textCursor();
        c.setPosition(int(m_text.size()));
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
        return;
    }
    const std::optional<EditorValue> previous = m_lastValue;
    m_lastValue = value;
    if (!previous || !previous->selection.isValid() || !value.selection.isValid()
        || previous->selection.extent != value.selection.extent)
        refreshImeAfterCaretMove();
    if (!isTypewriterMode(m_caretMode)) {
        m_anchor.reset();
        m_caretTarget.reset();
        dropCorrection();
        ++m_followGeneration;
        return;
    }
    m_storedLineHeight = preferredLineHeight();
    if (previous)
        followTextChange(*previous, value, m_tapFollowRunning);
}

void EditorTextField::followTextChange(const EditorValue &before, const EditorValue &after, bool duringTap)
{
    if (!after.selection.isValid() || !after.selection.isCollapsed() || !before.selection.isValid())
        return;
    const QString &oldText = before.text;
    const QString &newText = after.text;
    const int k = std::clamp(before.selection.base, 0, int(oldText.size()));
    const int m = after.selection.base;
    const auto composing = [](const EditorValue &v) { return v.composing.isValid() && v.composing.end > v.composing.start; };
    if (composing(before) || composing(after)) {
        dropCorrection();
        m_anchor = caretLineTop(m);
        return;
    }
    const double lh = lineHeight();
    const int oldLength = int(oldText.size());
    const int newLength = int(newText.size());
    const QStringView oldView(oldText);
    const QStringView newView(newText);

    // Inserted line ends.
    if (newLength > oldLength && m > k && newLength - oldLength == m - k && m <= newLength
        && oldView.first(k) == newView.first(k) && oldView.sliced(k) == newView.sliced(m)) {
        const int n = int(newView.sliced(k, m - k).count(u'\n'));
        if (n > 0) {
            dropCorrection();
            const std::optional<double> base = m_anchor ? m_anchor : caretLineTop(k);
            if (base) {
                m_anchor = *base + n * lh;
                m_caretTarget = m_anchor;
                scrollToCaretTarget();
            }
        }
        if (duringTap || (n == 1 && newLength - oldLength == 1))
            return;
    } else if (duringTap) {
        return;
    }

    if (newLength <= oldLength) {
        // Backspace over a line end.
        if (newLength == oldLength - 1 && k == m + 1 && k > 0 && oldText.at(k - 1) == u'\n') {
            dropCorrection();
            const std::optional<double> base = m_anchor ? m_anchor : caretLineTop(k);
            if (base) {
                m_anchor = *base - lh;
                m_caretTarget = m_anchor;
                scrollToCaretTarget();
            }
            return;
        }
        // The caret moved, or text was replaced by text of the same length.
        if (newLength == oldLength) {
            dropCorrection();
            ++m_followGeneration;
            centerCaretLine(m, 12);
            if (const auto top = caretLineTop(m)) {
                m_anchor = top;
                m_caretTarget = top;
            }
            return;
        }
        // A deletion: find the removed piece.
        const int n = oldLength - newLength;
        const auto removedAt = [&](int pos) {
            return pos >= 0 && pos + n <= oldLength && pos <= newLength && oldView.first(pos) == newView.first(pos)
                && oldView.sliced(pos + n) == newView.sliced(pos);
        };
        std::optional<int> piece;
        if (removedAt(m))
            piece = m;
        else if (before.selection.end() - before.selection.start() == n && removedAt(before.selection.start()))
            piece = before.selection.start();
        else if (removedAt(k))
            piece = k;
        if (piece) {
            const int lines = int(oldView.sliced(*piece, n).count(u'\n'));
            if (lines > 0) {
                const std::optional<double> base = m_anchor ? m_anchor : caretLineTop(k);
                if (base) {
                    m_anchor = *base - lines * lh;
                    m_caretTarget = m_anchor;
                    scrollToCaretTarget();
                }
            }
        }
    }
    armLayoutCorrection(m_anchor, newLength);
}

void EditorTextField::armLayoutCorrection(std::optional<double> anchor, int textLength)
{
    m_correctionPending = true;
    m_correctionAnchor = anchor;
    m_correctionLength = textLength;
    const quint64 generation = ++m_correctionGeneration;
    afterFrame([this, generation] {
        if (generation == m_correctionGeneration)
            dropCorrection();
    });
}

void EditorTextField::dropCorrection()
{
    m_correctionPending = false;
    m_correctionAnchor.reset();
    m_correctionLength.reset();
}

std::optional<double> EditorTextField::correctForNewDimensions(double oldOffset, double minExtent, double maxExtent)
{
    if (!m_correctionPending || !isTypewriterMode(m_caretMode) || m_tapFollowRunning)
        return std::nullopt;
    if (!m_correctionLength || layoutTextLength() != *m_correctionLength)
        return std::nullopt;
    const TextSelection s = selection();
    if (!s.isValid() || !s.isCollapsed()) {
        dropCorrection();
        return std::nullopt;
    }
    const std::optional<double> c = caretLineTop(s.base);
    if (!c)
        return std::nullopt;
    const double lh = lineHeight();
    if (m_correctionAnchor && std::abs(*c - *m_correctionAnchor) < 0.85 * lh) {
        dropCorrection();
        return std::nullopt;
    }
    m_anchor = c;
    m_caretTarget = c;
    dropCorrection();
    const double target = std::clamp(*c + lh / 2 - viewportHeight() * 0.5, minExtent, std::max(minExtent, maxExtent));
    if (std::abs(target - oldOffset) >= 0.5)
        return target;
    return std::nullopt;
}

void EditorTextField::onScrollRangeChanged()
{
    // Within an event the edit is taken first; the correction then sees its armed anchor.
    if (m_scopeDepth > 0) {
        m_scopeRangeChanged = true;
        return;
    }
    if (!isTypewriterMode(m_caretMode))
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

// Taps ----------------------------------------------------------------------------------------

void EditorTextField::mousePressEvent(QMouseEvent *event)
{
    m_pointerDown = event->position();
    m_pointerMoved = false;
    QTextEdit::mousePressEvent(event);
    touchDown(event->position());
}

void EditorTextField::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pointerDown && distance(event->position(), *m_pointerDown) > tapSlop)
        m_pointerMoved = true;
    QTextEdit::mouseMoveEvent(event);
    touchMove(event->position());
}

void EditorTextField::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    const QPointF position = event->position();
    const bool moved = m_pointerMoved;
    if (isDesktop()) {
        // A drag keeps what it selected; only a tap below the text moves the caret to the end.
        if (!moved) {
            afterFrame([this, position] {
                if ((m_controller && m_controller->isClosed()) || !isEditorPaneVisible())
                    return;
                tapBelowTextMovesCaretToEnd(position);
            });
        }
    } else {
        touchUp(position);
    }
    onPointerUp(position);
}

void EditorTextField::onPointerUp(QPointF)
{
    const bool moved = m_pointerMoved;
    m_pointerDown.reset();
    m_pointerMoved = false;
    if (moved)
        return;
    if (m_selectionMode == TextEditorSelectionMode::click)
        afterFrame([this] { applyClickSelection(); });
    if (!isTypewriterMode(m_caretMode)) {
        refreshImeAfterCaretMove();
        return;
    }
    if (isDesktop()) {
        m_tapFollowRunning = true;
        afterFrame([this] {
            if (m_tapFollowRunning)
                finishTapFollow();
        });
    } else {
        startTapFollow(keyboardInset() < 0.5);
    }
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
        EditScope scope(*this);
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
    if (grew && isTypewriterMode(m_caretMode) && hasFocus() && !m_tapFollowRunning)
        startTapFollow(false);
}

void EditorTextField::startTapFollow(bool waitForKeyboard)
{
    m_tapFollowRunning = true;
    const quint64 generation = ++m_tapFollowGeneration;
    const double inset = keyboardInset();
    const bool keyboardUp = !(waitForKeyboard && inset <= 0.5);
    QTimer::singleShot(frameMs, this, [=, this] {
        tapFollowStep(generation, 0, keyboardUp, inset, inset, -1, 0, waitForKeyboard);
    });
}

void EditorTextField::tapFollowStep(quint64 generation, int frames, bool keyboardUp, double startInset,
                                    double lastInset, double lastViewport, int stableFrames, bool waiting)
{
    if (generation != m_tapFollowGeneration || !m_tapFollowRunning)
        return;
    ++frames;
    const auto next = [&](bool up, double inset, double viewport, int stable) {
        QTimer::singleShot(frameMs, this, [=, this] {
            tapFollowStep(generation, frames, up, startInset, inset, viewport, stable, waiting);
        });
    };
    const double inset = keyboardInset();
    if (inset > startInset + 0.5)
        keyboardUp = true;
    if (waiting && !keyboardUp && frames < 20) {
        next(keyboardUp, inset, lastViewport, stableFrames);
        return;
    }
    const double vh = viewportHeight();
    const bool stable = vh > 0 && std::abs(vh - lastViewport) < 1 && std::abs(inset - lastInset) < 0.5;
    if (stable) {
        ++stableFrames;
    } else {
        stableFrames = 0;
        lastViewport = vh;
    }
    if (stableFrames >= 3 || frames >= 45) {
        finishTapFollow();
        return;
    }
    next(keyboardUp, inset, lastViewport, stableFrames);
}

void EditorTextField::finishTapFollow()
{
    m_tapFollowRunning = false;
    const TextSelection s = selection();
    if (!s.isValid())
        return;
    centerCaretLine(s.extent, 12);
    if (const auto top = caretLineTop(s.extent)) {
        m_anchor = top;
        m_caretTarget = top;
    }
    ++m_followGeneration;
    refreshImeAfterCaretMove();
}

// Touch handling on phones: a vertical swipe must not move the caret.

void EditorTextField::touchDown(QPointF position)
{
    if (isDesktop())
        return;
    const TextSelection s = selection();
    m_touch = TouchState{};
    m_touch.downPosition = position;
    m_touch.selectionAtDown = s;
    m_touch.rangeSelected = s.isValid() && !s.isCollapsed();
}

void EditorTextField::touchMove(QPointF position)
{
    if (isDesktop() || !m_touch.downPosition)
        return;
    if (distance(position, *m_touch.downPosition) > tapSlop) {
        m_touch.moved = true;
        if (std::abs(position.y() - m_touch.downPosition->y()) >= std::abs(position.x() - m_touch.downPosition->x()))
            m_touch.verticalDrag = true;
    }
    const TextSelection s = selection();
    if (s.isValid() && !s.isCollapsed())
        m_touch.rangeSelected = true;
}

void EditorTextField::touchUp(QPointF position)
{
    const TouchState touch = std::exchange(m_touch, TouchState{});
    afterFrame([this, touch, position] {
        if ((m_controller && m_controller->isClosed()) || !isEditorPaneVisible() || touch.rangeSelected)
            return;
        if (touch.verticalDrag) {
            if (touch.selectionAtDown && touch.selectionAtDown->isValid() && !(*touch.selectionAtDown == selection())) {
                EditScope scope(*this);
                const TextSelection s = touch.selectionAtDown->clampedTo(m_text.size());
                QTextCursor c = textCursor();
                c.setPosition(s.base);
                c.setPosition(s.extent, QTextCursor::KeepAnchor);
                setTextCursor(c);
            }
        } else if (!touch.moved) {
            tapBelowTextMovesCaretToEnd(position);
        }
    });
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
        const std::optional<QRectF> caret = caretRectAt(std::clamp(s.extent, 0, int(m_text.size())));
        if (!caret)
            return std::nullopt;
        rect = caret->translated(viewport()->pos());
    }
    g.rect = rect;
    return g;
}

void EditorTextField::syncImeGeometry(bool forceAll, bool forceRect)
{
    if (currentOs() != Os::Windows || !isVisible() || !hasFocus())
        return;
    const std::optional<ImeGeometry> g = imeGeometry();
    if (!g)
        return;
    const bool sendSize = forceAll || m_imeCache.size != g->size || m_imeCache.transform != g->transform;
    const bool sendRect = forceAll || forceRect || m_imeCache.rect != g->rect;
    QInputMethod *im = QGuiApplication::inputMethod();
    if (sendSize) {
        if (im) {
            im->setInputItemTransform(g->transform);
            im->setInputItemRectangle(QRectF(QPointF(0, 0), g->size));
        }
        m_imeCache.size = g->size;
        m_imeCache.transform = g->transform;
    }
    if (sendRect) {
        if (im)
            im->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImInputItemClipRectangle);
        m_imeCache.rect = g->rect;
    }
    if (sendSize || sendRect)
        Q_EMIT imeGeometrySent(sendSize, sendRect);
}

void EditorTextField::startImeFrameLoop()
{
    if (currentOs() != Os::Windows || !hasFocus() || m_imeLoopRunning)
        return;
    m_imeLoopRunning = true;
    if (!m_imeTimer) {
        m_imeTimer = new QTimer(this);
        m_imeTimer->setInterval(frameMs);
        connect(m_imeTimer, &QTimer::timeout, this, [this] {
            if (!isVisible() || !hasFocus()) {
                stopImeFrameLoop();
                return;
            }
            syncImeGeometry(false, !isComposing());
        });
    }
    m_imeTimer->start();
}

void EditorTextField::stopImeFrameLoop()
{
    m_imeLoopRunning = false;
    if (m_imeTimer)
        m_imeTimer->stop();
    m_imeCache = ImeCache{};
}

void EditorTextField::refreshImeAfterCaretMove()
{
    if (currentOs() != Os::Windows || !hasFocus())
        return;
    m_imeCache = ImeCache{};
    startImeFrameLoop();
    const quint64 generation = ++m_imeRefreshGeneration;
    QTimer::singleShot(2 * frameMs, this, [this, generation] {
        if (generation == m_imeRefreshGeneration)
            syncImeGeometry(true, true);
    });
}

void EditorTextField::afterFrame(std::function<void()> step)
{
    QTimer::singleShot(0, this, std::move(step));
}
