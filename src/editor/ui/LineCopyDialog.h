#pragma once

#include "editor/ui/EditorDialog.h"

#include <functional>

class QLineEdit;
class QPushButton;

// "按行复制" / "按行剪切": the field "总行数" (starting with "1"), the quick buttons "1行" .. "4行"
// in the mode the dialog was opened for, and "按行复制" and "按行剪切", which read the field and
// copy or cut whatever the mode. A field that is not a whole number above 0 gives the toast
// "请输入大于 0 的整数" and keeps the dialog open.
class LineCopyDialog : public EditorDialog
{
    Q_OBJECT
public:
    using CopyLines = std::function<void(bool cut, qint64 count)>;
    using Toast = std::function<void(const QString &title, const QString &message)>;

    LineCopyDialog(bool cut, CopyLines copyLines, Toast toast, QWidget *parent = nullptr);

    QLineEdit *countField() const { return m_count; }
    QList<QPushButton *> quickButtons() const { return m_quick; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *cutButton() const { return m_cut; }

private:
    void runWithField(bool cut);
    void finishWith(bool cut, qint64 count);

    CopyLines m_copyLines;
    Toast m_toast;
    QLineEdit *m_count = nullptr;
    QList<QPushButton *> m_quick;
    QPushButton *m_copy = nullptr;
    QPushButton *m_cut = nullptr;
};

LineCopyDialog *showLineCopyDialog(QWidget *over, bool cut, LineCopyDialog::CopyLines copyLines,
                                   LineCopyDialog::Toast toast);
