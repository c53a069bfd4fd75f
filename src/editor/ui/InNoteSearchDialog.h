#pragma once

#include "editor/ui/EditorDialog.h"

#include <functional>

class QLineEdit;

// "在笔记中搜索": one field (hint "关键字（空格分隔，匹配任一即可）", prefilled with the current
// query), "取消" and "搜索"; "搜索" and Enter close the dialog and start the search.
class InNoteSearchDialog : public EditorDialog
{
    Q_OBJECT
public:
    using Start = std::function<void(const QString &text)>;

    InNoteSearchDialog(const QString &query, Start start, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    void submit();

private:
    Start m_start;
    QLineEdit *m_field = nullptr;
};

InNoteSearchDialog *showInNoteSearchDialog(QWidget *over, const QString &query, InNoteSearchDialog::Start start);
