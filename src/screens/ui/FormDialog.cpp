/*
 * Builds small modal dialogs and delivers their results. The question and text field functions
 * fill a FormDialog and pass it to showFormDialog, which hands it to showAppDialog. A button click
 * calls finish with that button's QVariant, closeAppDialog closes the dialog, and the result
 * reaches the caller's callback through a zero-delay timer. A dismissal arrives as an invalid
 * QVariant, which each function maps to its own negative answer.
 */
#include "screens/ui/FormDialog.h"

#include "core/ui/DraggableDialog.h"
#include "core/ui/ErrorGuard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString css(const QColor &c)
{
    // Qt style sheets accept alpha as 0 to 255, so the QColor component goes in unscaled.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

FormDialog::FormDialog(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setProperty("dialogTitle", true);
    column->addWidget(heading);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    column->addLayout(m_body);
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 8, 0, 0);
    m_buttons->setSpacing(8);
    // This stretch pushes later buttons to the right; start buttons are inserted before it.
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
}

QPushButton *FormDialog::addButton(const QString &text, ButtonLook look, const QVariant &result, bool atStart)
{
    auto *button = new QPushButton(text, this);
    setButtonLook(button, look);
    // In a QDialog, Enter can click an auto-default button; with that off, Enter in a text field
    // is left to the field's own handler.
    button->setAutoDefault(false);
    if (atStart)
        m_buttons->insertWidget(m_startButtons++, button);
    else
        m_buttons->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, result] { finish(result); });
    return button;
}

void FormDialog::markDanger(QPushButton *button, bool filled)
{
    const AppTheme &theme = currentAppTheme();
    if (filled) {
        // setStyleSheet replaces any sheet set on this button before, so other per-button styling
        // has to be merged in here.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }"
                                             " QPushButton:hover { background: %3; }")
                                  .arg(css(theme.error), css(theme.onPrimary), css(darkenColor(theme.error, 0.12))));
    } else {
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(css(theme.error)));
    }
}

void FormDialog::finish(const QVariant &result)
{
    closeAppDialog(this, result);
}

void FormDialog::fitContentWidth(const QWidget *anchor)
{
    setFixedWidth(dialogContentWidth(anchor));
}

FormDialog *showFormDialog(QWidget *parent, FormDialog *dialog, std::function<void(const QVariant &)> onClosed,
                           bool barrierDismissible)
{
    dialog->fitContentWidth(parent);
    // The parent may be destroyed while the dialog is open, so it is tracked weakly.
    QPointer<QWidget> context(parent);
    auto closed = [context, onClosed = std::move(onClosed)](const QVariant &result) {
        if (!onClosed)
            return;
        // Runs after the dialog is gone, so that the action may open the next dialog.
        QObject *receiver = context ? static_cast<QObject *>(context.data()) : qApp;
        // If the parent is already gone, the application is the receiver and onClosed still runs.
        // If the parent is destroyed between this call and the timer firing, Qt drops the timer
        // and onClosed is not called.
        QTimer::singleShot(0, receiver, [context, onClosed, result] {
            guardUi(context.data(), [&] { onClosed(result); });
        });
    };
    // Ownership of the dialog passes to this function even on failure, where it is deleted with
    // its child widgets. Callers must go by the returned pointer and not the one they passed in.
    if (!showAppDialog(parent, dialog, barrierDismissible, std::move(closed))) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

FormDialog *showQuestionDialog(QWidget *parent, const QString &title, const QString &text, const QString &confirmLabel,
                               bool danger, std::function<void(bool)> onAnswer)
{
    auto *dialog = new FormDialog(title);
    dialog->setObjectName(QStringLiteral("questionDialog"));
    auto *label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setWordWrap(true);
    dialog->body()->addWidget(label);
    dialog->addButton(QStringLiteral("取消"), ButtonLook::Text, false)->setObjectName(QStringLiteral("dialogCancelButton"));
    QPushButton *confirm = dialog->addButton(confirmLabel, ButtonLook::Filled, true);
    confirm->setObjectName(QStringLiteral("dialogConfirmButton"));
    if (danger)
        FormDialog::markDanger(confirm, true);
    return showFormDialog(parent, dialog, [onAnswer = std::move(onAnswer)](const QVariant &result) {
        // Only a bool holding true confirms. The cancel button sends false and a dismissal an
        // invalid QVariant, so both answer false.
        if (onAnswer)
            onAnswer(result.typeId() == QMetaType::Bool && result.toBool());
    });
}

FormDialog *showTextFieldDialog(QWidget *parent, const QString &title, const QString &fieldLabel,
                                const QString &initialText, const QString &deleteLabel,
                                std::function<void(const TextInputResult &)> onResult)
{
    auto *dialog = new FormDialog(title);
    dialog->setObjectName(QStringLiteral("textFieldDialog"));
    auto *label = new QLabel(fieldLabel, dialog);
    label->setProperty("fieldLabel", true);
    dialog->body()->addWidget(label);
    auto *field = new QLineEdit(initialText, dialog);
    field->setObjectName(QStringLiteral("dialogTextField"));
    field->setAccessibleName(fieldLabel);
    label->setBuddy(field);
    dialog->body()->addWidget(field);

    // The markers tell the buttons apart when the dialog closes; the cancel button sends an
    // invalid QVariant, just as a dismissal does.
    const QString deleteMarker = QStringLiteral("delete");
    const QString confirmMarker = QStringLiteral("confirm");
    if (!deleteLabel.isEmpty()) {
        QPushButton *remove = dialog->addButton(deleteLabel, ButtonLook::Text, deleteMarker, true);
        remove->setObjectName(QStringLiteral("dialogDeleteButton"));
        FormDialog::markDanger(remove, false);
    }
    dialog->addButton(QStringLiteral("取消"), ButtonLook::Text, QVariant())->setObjectName(QStringLiteral("dialogCancelButton"));
    dialog->addButton(QStringLiteral("确定"), ButtonLook::Filled, confirmMarker)->setObjectName(QStringLiteral("dialogConfirmButton"));
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, confirmMarker] { dialog->finish(confirmMarker); });

    // The text is read when the dialog closes, so the result carries what was typed.
    auto text = std::make_shared<QString>();
    // The shared string outlives the field, which no longer exists when onResult runs. textChanged
    // does not fire for text given to the constructor, so the assignment below is needed for a
    // confirmation without edits.
    QObject::connect(field, &QLineEdit::textChanged, dialog, [text](const QString &t) { *text = t; });
    *text = initialText;
    FormDialog *shown = showFormDialog(parent, dialog, [=, onResult = std::move(onResult)](const QVariant &result) {
        if (!onResult)
            return;
        // An invalid QVariant turns into an empty string and matches neither marker, which gives
        // none. Confirming a field of blanks still gives kind Text with an empty text, so onResult
        // has to handle that case.
        const QString marker = result.toString();
        if (marker == deleteMarker)
            onResult(TextInputResult::deleteRequest());
        else if (marker == confirmMarker)
            onResult(TextInputResult::ofText(text->trimmed()));
        else
            onResult(TextInputResult::none());
    });
    // When showing failed, the field was deleted along with the dialog and must not be touched.
    if (shown) {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }
    return shown;
}

QLineEdit *dialogTextField(const FormDialog *dialog)
{
    // Null for a null dialog and for one without such a field, such as a question dialog.
    return dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("dialogTextField")) : nullptr;
}
