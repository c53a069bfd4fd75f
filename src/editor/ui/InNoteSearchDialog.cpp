/*
 * Asks for the search words in one field and hands them to the start function when the search
 * button or Enter submits them. Cancelling closes the dialog without calling it.
 */
#include "editor/ui/InNoteSearchDialog.h"

#include <QLineEdit>
#include <QVBoxLayout>

InNoteSearchDialog::InNoteSearchDialog(const QString &query, Start start, QWidget *parent)
    : EditorDialog(QStringLiteral("在笔记中搜索"), false, parent), m_start(std::move(start))
{
    setObjectName(QStringLiteral("inNoteSearchDialog"));
    m_field = new QLineEdit(query, this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(QStringLiteral("关键字（空格分隔，匹配任一即可）"));
    body()->addWidget(m_field);
    addButton(QStringLiteral("取消"), ButtonLook::Text, [this] { closeDialog(); });
    addButton(QStringLiteral("搜索"), ButtonLook::Filled, [this] { submit(); });
    connect(m_field, &QLineEdit::returnPressed, this, &InNoteSearchDialog::submit);
}

void InNoteSearchDialog::submit()
{
    // The text and the function are copied before the dialog closes, so nothing of the dialog is
    // read afterwards. An empty text is passed on too.
    const QString text = m_field->text();
    Start start = m_start;
    closeDialog();
    if (start)
        start(text);
}

InNoteSearchDialog *showInNoteSearchDialog(QWidget *over, const QString &query, InNoteSearchDialog::Start start)
{
    auto *dialog = new InNoteSearchDialog(query, std::move(start));
    // Null when the dialog could not be shown.
    if (!EditorDialog::show(over, dialog))
        return nullptr;
    EditorDialog::focusField(dialog->field());
    return dialog;
}
