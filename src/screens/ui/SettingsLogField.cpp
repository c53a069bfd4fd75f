/*
 * Shows log text under a caption in a monospace field whose height follows its content between
 * minLines and maxLines. Setting or adding text refits the height and then scrolls to the end,
 * while clearing only refits. m_shownLines holds the line count of the last fit, so text that
 * leaves it unchanged causes no resize. The theme callback resets it, because a new font makes the
 * old height stale.
 */
#include "screens/ui/SettingsLogField.h"

#include "screens/ui/SettingsWidgets.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

SettingsLogField::SettingsLogField(const QString &label, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("logLabel"));
    m_label->setProperty("fieldLabel", true);
    m_label->setWordWrap(true);
    column->addWidget(m_label);
    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("logField"));
    m_field->setAccessibleName(label);
    // Keeps undo history from piling up as lines are appended.
    m_field->setUndoRedoEnabled(false);
    m_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_label->setBuddy(m_field);
    column->addWidget(m_field);
    watchAppTheme(this, [this](const AppTheme &theme) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The theme's size is rounded to whole pixels and held at 10 or more.
        mono.setPixelSize(std::max(10, qRound(theme.style(TextRole::BodySmall).size)));
        m_field->setFont(mono);
        m_field->setStyleSheet(QStringLiteral("QPlainTextEdit#logField { background: %1; border: none; border-radius: 8px; }")
                                   .arg(SettingsWidgets::cssColor(theme.subtle)));
        m_shownLines = -1;
        fitHeight();
    });
}

void SettingsLogField::setLabel(const QString &text)
{
    m_label->setText(text);
    m_field->setAccessibleName(text);
}

void SettingsLogField::setHint(const QString &hint) { m_field->setPlaceholderText(hint); }

void SettingsLogField::setText(const QString &text)
{
    m_field->setPlainText(text);
    // Height before scrolling: the bar's maximum depends on how many lines fit in the view.
    fitHeight();
    showEnd();
}

void SettingsLogField::appendLines(const QString &lines)
{
    // Even an empty document has one block, so inserting another would leave a blank first line.
    if (m_field->document()->isEmpty()) {
        m_field->setPlainText(lines);
    } else {
        // One edit block at the end: no per-line relayout of what is above.
        QTextCursor cursor(m_field->document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertBlock();
        cursor.insertText(lines);
        cursor.endEditBlock();
    }
    fitHeight();
    showEnd();
}

void SettingsLogField::clear()
{
    m_field->clear();
    m_field->moveCursor(QTextCursor::Start);
    fitHeight();
}

void SettingsLogField::showEnd()
{
    QScrollBar *bar = m_field->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Counts blocks, that is lines ended by a break, not the extra rows that wrapping adds. Three
// blocks get the height of 6 lines; twenty get 14 and scroll.
void SettingsLogField::fitHeight()
{
    const int lines = std::clamp(m_field->document()->blockCount(), minLines, maxLines);
    if (lines == m_shownLines)
        return;
    m_shownLines = lines;
    const QMargins margins = m_field->contentsMargins();
    const int frame = 2 * m_field->frameWidth();
    const int padding = 2 * qRound(m_field->document()->documentMargin());
    m_field->setFixedHeight(lines * m_field->fontMetrics().lineSpacing() + margins.top() + margins.bottom() + frame
                            + padding + 24);
}
