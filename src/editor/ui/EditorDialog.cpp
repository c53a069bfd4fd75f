/*
 * Lays out a small dialog's title, body and button row, and passes its showing and closing on to
 * the app's dialog functions. A caller fills body() and adds buttons, then calls show; closeDialog
 * later carries a result to onClosed.
 */
#include "editor/ui/EditorDialog.h"

#include "core/ui/DraggableDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

EditorDialog::EditorDialog(const QString &title, bool closeButton, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("editorDialogTitle"));
    heading->setProperty("dialogTitle", true);
    heading->setTextFormat(Qt::PlainText);
    titleRow->addWidget(heading, 1);
    // m_close stays null without a close button, so closeButton() may return null.
    if (closeButton) {
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("editorDialogClose"));
        m_close->setText(QStringLiteral("✕"));
        m_close->setToolTip(QStringLiteral("关闭"));
        m_close->setAutoRaise(true);
        connect(m_close, &QToolButton::clicked, this, [this] { closeDialog(); });
        titleRow->addWidget(m_close);
    }
    column->addLayout(titleRow);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    column->addLayout(m_body, 1);
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 0, 0, 0);
    // The leading stretch pushes the buttons added later to the right edge.
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
}

// A click only runs the action and does not close the dialog; an action that should close it has
// to call closeDialog itself. An empty action is allowed.
QPushButton *EditorDialog::addButton(const QString &text, ButtonLook look, std::function<void()> action)
{
    auto *button = new QPushButton(text, this);
    setButtonLook(button, look);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    m_buttons->addWidget(button);
    return button;
}

bool EditorDialog::closeDialog(const QVariant &result)
{
    return closeAppDialog(this, result);
}

DraggableDialog *EditorDialog::show(QWidget *over, EditorDialog *content, std::function<void(const QVariant &)> onClosed,
                                    bool dismissible)
{
    content->setFixedWidth(dialogContentWidth(over));
    DraggableDialog *dialog = showAppDialog(over, content, dismissible, onClosed);
    if (!dialog) {
        // No window to show it in: closed at once, as if dismissed.
        delete content;
        if (onClosed)
            onClosed(QVariant());
    }
    return dialog;
}

void EditorDialog::focusField(QLineEdit *field)
{
    // Deferred to the next turn of the event loop, so a call made just before or after show takes
    // effect once the dialog is up. With field as the context, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, field, [field] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
}
