#pragma once

#include "editor/ui/EditorDialog.h"

#include <functional>

class QLineEdit;

// "插入表格": "行数 (不含表头)" and "列数", both starting with "3"; "确定" reads them
// (tableSizeFromFields) and inserts, as Enter in a field does; "取消" and any other close insert
// nothing.
class InsertTableDialog : public EditorDialog
{
    Q_OBJECT
public:
    using Insert = std::function<void(int rows, int columns)>;

    explicit InsertTableDialog(Insert insert, QWidget *parent = nullptr);

    QLineEdit *rowsField() const { return m_rows; }
    QLineEdit *columnsField() const { return m_columns; }

private:
    QLineEdit *m_rows = nullptr;
    QLineEdit *m_columns = nullptr;
};

InsertTableDialog *showInsertTableDialog(QWidget *over, InsertTableDialog::Insert insert);
