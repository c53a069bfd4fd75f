#pragma once

#include "core/ui/AppStyle.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class DraggableDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The content of the editor's small dialogs: a title row (with a close icon button, tooltip
// "关闭", when asked for), a body and an optional row of buttons at the right. Shown modally over
// the window through showAppDialog; a tap outside closes it.
class EditorDialog : public QWidget
{
    Q_OBJECT
public:
    EditorDialog(const QString &title, bool closeButton, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    // A button in the row at the bottom; the action runs on a click.
    QPushButton *addButton(const QString &text, ButtonLook look, std::function<void()> action);
    QToolButton *closeButton() const { return m_close; }
    // Closes the dialog holding this content (the top entry); false when it is not shown.
    bool closeDialog(const QVariant &result = {});

    // Shows content over the window of over at the common dialog width; onClosed gets the
    // result (invalid when dismissed).
    static DraggableDialog *show(QWidget *over, EditorDialog *content, std::function<void(const QVariant &)> onClosed = {},
                                 bool dismissible = true);

    // Once shown: the field takes the focus with its text selected.
    static void focusField(QLineEdit *field);

private:
    QVBoxLayout *m_body = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QToolButton *m_close = nullptr;
};
