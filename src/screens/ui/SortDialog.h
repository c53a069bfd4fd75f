#pragma once

#include "screens/ui/FormDialog.h"

class QButtonGroup;
class QRadioButton;

// The sort choice of the home list ("排序方式"): radio choices over a working copy of the field
// and the direction. "确定" gives true; only then does the caller apply the copy.
class SortDialog : public FormDialog
{
    Q_OBJECT
public:
    SortDialog(const QString &field, bool descending, QWidget *parent = nullptr);

    QString workingField() const { return m_field; }
    bool workingDescending() const { return m_descending; }
    QRadioButton *fieldChoice(const QString &field) const;
    QRadioButton *directionChoice(bool descending) const;

    // Shows the dialog; onApply gets the working copy only when "确定" closed it.
    static SortDialog *showSort(QWidget *parent, const QString &field, bool descending,
                                std::function<void(const QString &field, bool descending)> onApply);

private:
    QString m_field;
    bool m_descending;
    QList<QPair<QString, QRadioButton *>> m_fields;
    QRadioButton *m_ascending = nullptr;
    QRadioButton *m_descendingChoice = nullptr;
};
