/*
 * Builds a chip for each tag that has an id and keeps the chosen ids in a set, which decides how
 * the chips look. A click flips one id in that set and then brings the chips in line with it. The
 * static entry point also copies the set into shared storage on every chip click, so the close
 * callback can report the choice without reading the dialog.
 */
#include "screens/ui/TagPickerDialog.h"

#include "screens/ui/FlowLayout.h"
#include "screens/ui/TagPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {
const QString kConfirm = QStringLiteral("confirm");
}

TagPickerDialog::TagPickerDialog(const QList<Tag> &tags, const QSet<QString> &initialSelection, QWidget *parent)
    : FormDialog(QStringLiteral("选择标签"), parent), m_selection(initialSelection)
{
    setObjectName(QStringLiteral("TagPickerDialog"));
    if (tags.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("暂无标签，请先在标签管理中添加"), this);
        none->setObjectName(QStringLiteral("tagPickerEmptyText"));
        none->setWordWrap(true);
        body()->addWidget(none);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *wrap = new QWidget(scroll);
        wrap->setObjectName(QStringLiteral("tagPickerWrap"));
        auto *flow = new FlowLayout(wrap, 8, 8);
        for (const Tag &tag : tags) {
            if (tag.id.isEmpty())
                continue;
            auto *chip = new QPushButton(TagPanel::rowText(tag), wrap);
            chip->setObjectName(QStringLiteral("tagPickerChip"));
            chip->setProperty("tagId", tag.id);
            chip->setCheckable(true);
            // Ids in the initial selection that match no tag here get no chip, yet they stay in
            // the set and are returned on confirm.
            chip->setChecked(m_selection.contains(tag.id));
            chip->setAutoDefault(false);
            setButtonLook(chip, ButtonLook::Chip);
            const QString id = tag.id;
            connect(chip, &QPushButton::clicked, this, [this, id] { toggle(id); });
            flow->addWidget(chip);
            m_chips.append(chip);
        }
        scroll->setWidget(wrap);
        // The height the chips need at a width of 480, held between 48 and 320: 20 becomes 48, 200
        // stays, 500 becomes 320.
        scroll->setMinimumHeight(std::min(320, std::max(48, wrap->heightForWidth(480))));
        scroll->setMaximumHeight(360);
        body()->addWidget(scroll);
    }
    addButton(QStringLiteral("取消"), ButtonLook::Text, QVariant())->setObjectName(QStringLiteral("dialogCancelButton"));
    addButton(QStringLiteral("确定"), ButtonLook::Filled, kConfirm)->setObjectName(QStringLiteral("dialogConfirmButton"));
}

void TagPickerDialog::toggle(const QString &tagId)
{
    if (m_selection.contains(tagId))
        m_selection.remove(tagId);
    else
        m_selection.insert(tagId);
    // A checkable button has already flipped itself before clicked arrives, so usually nothing
    // changes here. setChecked does not emit clicked, so this cannot re-enter toggle.
    for (QPushButton *chip : std::as_const(m_chips)) {
        const bool on = m_selection.contains(chip->property("tagId").toString());
        if (chip->isChecked() != on)
            chip->setChecked(on);
    }
}

TagPickerDialog *TagPickerDialog::showPicker(QWidget *parent, const QList<Tag> &tags,
                                             const QSet<QString> &initialSelection,
                                             std::function<void(const Result &)> onResult)
{
    auto *dialog = new TagPickerDialog(tags, initialSelection);
    // The selection is copied out when the dialog closes (it is deleted right after).
    auto selection = std::make_shared<QSet<QString>>(initialSelection);
    auto keep = [dialog, selection] { *selection = dialog->workingSelection(); };
    // Connected after the constructor's own toggle connection; slots run in connection order, so
    // the copy is taken after the flip.
    for (QPushButton *chip : dialog->chips())
        connect(chip, &QPushButton::clicked, dialog, keep);
    return static_cast<TagPickerDialog *>(showFormDialog(parent, dialog, [selection, onResult = std::move(onResult)](const QVariant &result) {
        if (!onResult)
            return;
        // Cancel carries an invalid QVariant, which does not match, and gives nullopt; confirming
        // with nothing chosen gives an empty set instead.
        if (result.toString() == kConfirm)
            onResult(*selection);
        else
            onResult(std::nullopt);
    }));
}
