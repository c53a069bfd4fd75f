/*
 * Builds two groups of radio buttons, one for the sort field and one for the direction, and passes
 * the choice to a callback. The radios write into m_field and m_descending as they are toggled,
 * and showSort mirrors both into a shared pair after each toggle. The form dialog's result then
 * decides whether onApply receives that pair.
 */
#include "screens/ui/SortDialog.h"

#include "screens/HomeSort.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

SortDialog::SortDialog(const QString &field, bool descending, QWidget *parent)
    : FormDialog(QStringLiteral("排序方式"), parent), m_field(field), m_descending(descending)
{
    setObjectName(QStringLiteral("SortDialog"));
    const auto heading = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setProperty("fieldLabel", true);
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        body()->addWidget(label);
    };
    heading(QStringLiteral("排序字段"));
    // All the radios are created with the same parent, so without separate groups picking a
    // direction would uncheck the field.
    auto *fields = new QButtonGroup(this);
    const QList<QPair<QString, QString>> fieldChoices = {
        {HomeSort::name, QStringLiteral("按名称")},
        {HomeSort::updatedAt, QStringLiteral("按修改时间")},
        {HomeSort::createdAt, QStringLiteral("按创建时间")},
    };
    for (const auto &[value, text] : fieldChoices) {
        auto *radio = new QRadioButton(text, this);
        radio->setObjectName(QStringLiteral("sortField_") + value);
        // A field that matches none of the three values leaves these radios unchecked, and m_field
        // keeps it until one is picked.
        radio->setChecked(value == m_field);
        fields->addButton(radio);
        // A structured binding cannot be captured by a lambda before C++20, and the slot needs a
        // copy that outlives the loop.
        const QString v = value;
        connect(radio, &QRadioButton::toggled, this, [this, v](bool on) {
            // A switch toggles two radios, the old one off and the new one on; only the latter may
            // write.
            if (on)
                m_field = v;
        });
        body()->addWidget(radio);
        m_fields.append({value, radio});
    }
    body()->addSpacing(8);
    heading(QStringLiteral("排序方向"));
    auto *directions = new QButtonGroup(this);
    m_ascending = new QRadioButton(QStringLiteral("递增"), this);
    m_ascending->setObjectName(QStringLiteral("sortAscending"));
    m_descendingChoice = new QRadioButton(QStringLiteral("递减"), this);
    m_descendingChoice->setObjectName(QStringLiteral("sortDescending"));
    m_ascending->setChecked(!m_descending);
    m_descendingChoice->setChecked(m_descending);
    directions->addButton(m_ascending);
    directions->addButton(m_descendingChoice);
    connect(m_ascending, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_descending = false;
    });
    connect(m_descendingChoice, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_descending = true;
    });
    body()->addWidget(m_ascending);
    body()->addWidget(m_descendingChoice);

    addButton(QStringLiteral("取消"), ButtonLook::Text, false)->setObjectName(QStringLiteral("dialogCancelButton"));
    addButton(QStringLiteral("确定"), ButtonLook::Filled, true)->setObjectName(QStringLiteral("dialogConfirmButton"));
}

QRadioButton *SortDialog::fieldChoice(const QString &field) const
{
    for (const auto &[value, radio] : m_fields) {
        if (value == field)
            return radio;
    }
    return nullptr;
}

QRadioButton *SortDialog::directionChoice(bool descending) const
{
    return descending ? m_descendingChoice : m_ascending;
}

SortDialog *SortDialog::showSort(QWidget *parent, const QString &field, bool descending,
                                 std::function<void(const QString &, bool)> onApply)
{
    auto *dialog = new SortDialog(field, descending);
    // The working copy is read when the dialog closes, before it is deleted.
    auto chosen = std::make_shared<QPair<QString, bool>>(field, descending);
    // Slots run in the order they were connected, so keep, connected after the constructor's own
    // slots, reads the updated fields. After a switch from name to updatedAt the pair holds
    // updatedAt.
    const auto keep = [dialog, chosen] { *chosen = {dialog->workingField(), dialog->workingDescending()}; };
    for (QRadioButton *radio : dialog->findChildren<QRadioButton *>())
        connect(radio, &QRadioButton::toggled, dialog, keep);
    // The callback reads the shared pair and not the dialog; without a toggle the pair still holds
    // the opening values. A result that is false or no bool applies nothing.
    return static_cast<SortDialog *>(showFormDialog(parent, dialog, [chosen, onApply = std::move(onApply)](const QVariant &result) {
        if (onApply && result.typeId() == QMetaType::Bool && result.toBool())
            onApply(chosen->first, chosen->second);
    }));
}
