/*
 * Paints one selectable row and turns a left-button release inside it into a call of the chosen
 * callback. Enter and leave events switch the hover flag that the paint reads, so both ask for a
 * repaint.
 */
#include "editor/ui/EditorNotebookRow.h"

#include "core/ui/AppStyle.h"

#include <QMouseEvent>
#include <QPainter>

EditorNotebookRow::EditorNotebookRow(const QString &notebookId, const QString &title, bool current,
                                     std::function<void()> onChosen, QWidget *parent)
    : QWidget(parent), m_id(notebookId), m_title(title), m_current(current), m_onChosen(std::move(onChosen))
{
    setObjectName(QStringLiteral("editorNotebookRow"));
    setFixedHeight(rowHeight);
    setMinimumWidth(200);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

QSize EditorNotebookRow::sizeHint() const
{
    return QSize(240, rowHeight);
}

void EditorNotebookRow::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = currentAppTheme();
    QPainter painter(this);
    if (m_hover)
        painter.fillRect(rect(), theme.primaryTint);
    const QRect bar(12, (height() - barHeight) / 2, barWidth, barHeight);
    painter.fillRect(bar, m_current ? theme.primary : QColor(Qt::transparent));
    QFont font = this->font();
    font.setWeight(m_current ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(m_current ? theme.primary : theme.onSurface);
    // The title starts after the bar and its gaps, at 12 + 3 + 10 = 25, and stops 12 short of the
    // right edge: a row 240 wide leaves it 203 pixels, and a longer title is elided.
    const QRect text = rect().adjusted(12 + barWidth + 10, 0, -12, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, text.width()));
}

void EditorNotebookRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void EditorNotebookRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void EditorNotebookRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that got the press, even with the pointer dragged off it,
    // hence the rect test. An empty callback is skipped because calling it would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChosen)
        m_onChosen();
}
