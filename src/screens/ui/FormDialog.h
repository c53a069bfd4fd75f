#pragma once

#include "core/ui/AppStyle.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The content of a small modal dialog: a title, a body in the common dialog content width and
// a row of buttons, each closing the dialog with its result.
class FormDialog : public QWidget
{
    Q_OBJECT
public:
    FormDialog(const QString &title, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    // A button at the end of the row (or at its start) that closes the dialog with result.
    QPushButton *addButton(const QString &text, ButtonLook look, const QVariant &result, bool atStart = false);
    // Gives the filled button the error colours (deletions).
    static void markDanger(QPushButton *button, bool filled);
    // Closes the app dialog holding this content.
    void finish(const QVariant &result);
    // Fixes the body width to the common dialog content width of the window of anchor.
    void fitContentWidth(const QWidget *anchor);

private:
    QVBoxLayout *m_body = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    int m_startButtons = 0;
};

// Shows a form dialog over the window of parent; onClosed gets the result (invalid when
// dismissed). Returns the dialog content.
FormDialog *showFormDialog(QWidget *parent, FormDialog *dialog, std::function<void(const QVariant &)> onClosed,
                           bool barrierDismissible = true);

// A question with "取消" (false) and a filled confirm button (true); dismissing gives false.
FormDialog *showQuestionDialog(QWidget *parent, const QString &title, const QString &text, const QString &confirmLabel,
                               bool danger, std::function<void(bool)> onAnswer);

// What a one-field name dialog gave back.
struct TextInputResult
{
    enum class Kind { None, Text, Delete };
    Kind kind = Kind::None;
    QString text;  // trimmed; only for Text

    static TextInputResult none() { return {}; }
    static TextInputResult deleteRequest() { return {Kind::Delete, {}}; }
    static TextInputResult ofText(const QString &text) { return {Kind::Text, text}; }
    bool isText() const { return kind == Kind::Text; }
    bool isDelete() const { return kind == Kind::Delete; }
    bool operator==(const TextInputResult &) const = default;
};

// A dialog with one labelled text field, prefilled and focused. "取消" gives none, the filled
// "确定" (or Enter) the trimmed text; with a delete label, a red text button at the start of the
// row asks for the deletion instead.
FormDialog *showTextFieldDialog(QWidget *parent, const QString &title, const QString &fieldLabel,
                                const QString &initialText, const QString &deleteLabel,
                                std::function<void(const TextInputResult &)> onResult);

// The text field of a dialog shown by showTextFieldDialog.
QLineEdit *dialogTextField(const FormDialog *dialog);
