/*
 * Holds the place of a panel that a factory builds on the first show, or earlier through
 * ensureContent(), and then fills that place with it.
 */
#include "editor/ui/EditorLazyPanel.h"

#include <QVBoxLayout>

EditorLazyPanel::EditorLazyPanel(std::function<QWidget *()> make, QWidget *parent)
    : QWidget(parent), m_make(std::move(make))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

QWidget *EditorLazyPanel::ensureContent()
{
    if (m_content || !m_make)
        return m_content.data();
    // The factory is taken out before it runs, so a nested call cannot build a second panel, and a
    // null result is not tried again.
    const std::function<QWidget *()> make = std::move(m_make);
    m_make = nullptr;
    QWidget *content = make();
    if (!content)
        return nullptr;
    m_content = content;
    content->setParent(this);
    layout()->addWidget(content);
    setFocusProxy(content);
    // Inside a show the new child is shown with its place, not an event later.
    if (isVisible())
        content->show();
    return content;
}

void EditorLazyPanel::showEvent(QShowEvent *event)
{
    ensureContent();
    QWidget::showEvent(event);
}
