/*
 * Lays one text field out in a padded box and passes style and colour changes down to it,
 * remembering the last applied style so that the next one can be compared with it.
 */
#include "editor/ui/EditorPane.h"

#include <QVBoxLayout>

EditorPane::EditorPane(QWidget *parent) : QWidget(parent), m_field(new EditorTextField(this))
{
    setObjectName(QStringLiteral("editorPane"));
    setAutoFillBackground(true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 8, 8, 8);
    box->setSpacing(0);
    box->addWidget(m_field);
    // The style starts from the field's real size; otherwise the first setStyle could compare with
    // the wrong size and skip the field.
    m_style.fontSize = m_field->fontSize();
}

void EditorPane::setStyle(const Style &style)
{
    if (style.fontFamily != m_style.fontFamily || style.fontSize != m_style.fontSize)
        m_field->setTextStyle(style.fontFamily, style.fontSize);
    m_field->setCaretScrollMode(style.typewriter ? CaretScrollMode::typewriter : CaretScrollMode::document);
    m_field->setSelectionMode(style.clickSelect ? TextEditorSelectionMode::click : TextEditorSelectionMode::drag);
    m_style = style;
}

void EditorPane::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    m_field->setBackgroundColor(color);
}
