/*
 * Builds a dialog whose start button stays disabled until the server address has been typed in
 * again. ask() creates and shows it, and each edit of the field runs follow(), which hands the
 * typed text and the stored address to matches() and sets the button from the answer. The dialog's
 * result reaches ask() as a QVariant, which it reduces to one bool for the caller.
 */
#include "screens/ui/FullSyncConfirmDialog.h"

#include "screens/ui/SettingsWidgets.h"
#include "sync/SyncProtocol.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *wrappedLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

} // namespace

QString FullSyncConfirmDialog::sampleAddress() { return QStringLiteral("http://192.168.1.100:5000"); }

bool FullSyncConfirmDialog::matches(const QString &typed, const QString &address)
{
    return !address.isEmpty() && normalizeServerUrl(typed) == address;
}

FullSyncConfirmDialog::FullSyncConfirmDialog(const QString &address, QWidget *parent)
    : FormDialog(QStringLiteral("全量同步"), parent), m_address(address)
{
    setObjectName(QStringLiteral("FullSyncConfirmDialog"));
    QVBoxLayout *column = body();
    column->setSpacing(0);
    column->addWidget(wrappedLabel(
        QStringLiteral("全量同步会把本地全部数据标记为「未同步」并清零版本号，然后与服务器重新同步所有数据（包括附件）。\n\n"
                       "此操作耗时较长，期间将保持屏幕常亮、请保持网络畅通。"),
        this, "fullSyncText"));
    column->addSpacing(12);
    QLabel *warning = wrappedLabel(
        QStringLiteral("需要先重置同步服务器（删除服务器的所有数据），然后再执行全量同步，否则可能导致数据丢失"), this,
        "fullSyncWarning");
    warning->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(SettingsWidgets::cssColor(currentAppTheme().error)));
    column->addWidget(warning);
    column->addSpacing(12);
    column->addWidget(wrappedLabel(QStringLiteral("请再次输入服务器完整地址以确认："), this, "fullSyncAsk"));
    column->addSpacing(8);
    QLabel *shown = wrappedLabel(address, this, "fullSyncAddress");
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(shown);
    column->addSpacing(8);
    QLabel *fieldLabel = SettingsWidgets::fieldLabel(QStringLiteral("服务器完整地址"), this);
    column->addWidget(fieldLabel);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("fullSyncConfirmField"));
    m_field->setPlaceholderText(sampleAddress());
    m_field->setAccessibleName(fieldLabel->text());
    fieldLabel->setBuddy(m_field);
    column->addWidget(m_field);

    m_cancel = addButton(QStringLiteral("取消"), ButtonLook::Text, false);
    m_cancel->setObjectName(QStringLiteral("dialogCancelButton"));
    m_start = addButton(QStringLiteral("开始全量同步"), ButtonLook::Filled, true);
    m_start->setObjectName(QStringLiteral("dialogConfirmButton"));
    connect(m_field, &QLineEdit::textChanged, this, &FullSyncConfirmDialog::follow);
    // textChanged reports later edits only, so the button's first state has to be set by hand,
    // after m_start exists.
    follow();
}

void FullSyncConfirmDialog::follow()
{
    m_start->setEnabled(matches(m_field->text(), m_address));
}

FullSyncConfirmDialog *FullSyncConfirmDialog::ask(QWidget *parent, const QString &address,
                                                  std::function<void(bool)> onAnswer)
{
    auto *dialog = new FullSyncConfirmDialog(address);
    // Anything but a bool holding true, an invalid QVariant included, is passed on as false. An
    // empty onAnswer is allowed and skipped, since calling it would throw.
    auto *shown = showFormDialog(parent, dialog, [onAnswer = std::move(onAnswer)](const QVariant &result) {
        if (onAnswer)
            onAnswer(result.typeId() == QMetaType::Bool && result.toBool());
    });
    // The field gets the focus once the dialog is shown. If showing fails, dialog is not touched
    // again and the caller gets nullptr.
    if (shown)
        dialog->confirmField()->setFocus();
    return shown ? dialog : nullptr;
}
