/*
 * Asks for the number of rows and columns of a new table and passes them to the insert function on
 * confirmation. The field texts go through tableSizeFromFields, so this dialog does no checking of
 * its own.
 */
#include "editor/ui/InsertTableDialog.h"

#include "editor/ToolbarSnippets.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

InsertTableDialog::InsertTableDialog(Insert insert, QWidget *parent)
    : EditorDialog(QStringLiteral("插入表格"), false, parent)
{
    setObjectName(QStringLiteral("insertTableDialog"));
    m_rows = new QLineEdit(QStringLiteral("3"), this);
    m_rows->setObjectName(QStringLiteral("tableRowsField"));
    // The hint only suggests a digit keyboard; it does not keep other characters out of the field,
    // so the text may still be something else than a number.
    m_rows->setInputMethodHints(Qt::ImhDigitsOnly);
    m_columns = new QLineEdit(QStringLiteral("3"), this);
    m_columns->setObjectName(QStringLiteral("tableColumnsField"));
    m_columns->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("行数 (不含表头)"), m_rows);
    form->addRow(QStringLiteral("列数"), m_columns);
    body()->addLayout(form);
    addButton(QStringLiteral("取消"), ButtonLook::Text, [this] { closeDialog(false); });
    QPushButton *confirm = addButton(QStringLiteral("确定"), ButtonLook::Filled, [this, insert = std::move(insert)] {
        // The fields are read before the dialog closes, and the insertion comes after it.
        // Cancelling never reaches this handler.
        const auto [rows, columns] = tableSizeFromFields(m_rows->text(), m_columns->text());
        closeDialog(true);
        if (insert)
            insert(rows, columns);
    });
    // Enter in either field confirms, as the filled button does.
    connect(m_rows, &QLineEdit::returnPressed, confirm, &QPushButton::click);
    connect(m_columns, &QLineEdit::returnPressed, confirm, &QPushButton::click);
}

InsertTableDialog *showInsertTableDialog(QWidget *over, InsertTableDialog::Insert insert)
{
    auto *dialog = new InsertTableDialog(std::move(insert));
    // The caller gets the dialog only if it was shown, else null.
    return EditorDialog::show(over, dialog) ? dialog : nullptr;
}
