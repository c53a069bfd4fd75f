#include "editor/ui/EditorLineBandStrip.h"

#include "editor/ui/EditorTextField.h"

#include <QPainter>

EditorLineBandStrip::EditorLineBandStrip(EditorTextField *field) : QWidget(field), m_field(field)
{
    setObjectName(QStringLiteral("editorLineBars"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void EditorLineBandStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_field->backgroundColor());
    // The bars are measured in the text area's coordinates; dy places them in the strip.
    const double dy = m_field->viewport()->y() - y();
    m_field->barsPainter().paint(painter, size(), dy, m_field->text(), m_field->selection(), m_field->hasFocus());
}
