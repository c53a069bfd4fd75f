#pragma once

#include "screens/ui/FormDialog.h"
#include "store/Records.h"

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

class QPushButton;

// The multiple-choice dialog over all tags ("选择标签"): one chip per tag, toggled on a tap.
// "取消" gives none; "确定" gives the working selection.
class TagPickerDialog : public FormDialog
{
    Q_OBJECT
public:
    using Result = std::optional<QSet<QString>>;

    TagPickerDialog(const QList<Tag> &tags, const QSet<QString> &initialSelection, QWidget *parent = nullptr);

    const QSet<QString> &workingSelection() const { return m_selection; }
    QList<QPushButton *> chips() const { return m_chips; }

    // Shows the dialog in the draggable wrapper over the dimmed window of parent.
    static TagPickerDialog *showPicker(QWidget *parent, const QList<Tag> &tags, const QSet<QString> &initialSelection,
                                       std::function<void(const Result &)> onResult);

private:
    void toggle(const QString &tagId);

    QSet<QString> m_selection;
    QList<QPushButton *> m_chips;
};
