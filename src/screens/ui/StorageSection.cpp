/*
 * Shows the current storage root and offers the actions that fit the platform. The constructor
 * reads the platform once and builds the matching widgets: Android gets an advice box and both
 * buttons, iOS a note and no buttons, other systems the choose button alone. Clicks go to the
 * SettingsController; the label is not touched by the click handlers but follows the storage
 * service through followRoot.
 */
#include "screens/ui/StorageSection.h"

#include "core/Os.h"
#include "core/StorageService.h"
#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"
#include "screens/SettingsController.h"
#include "screens/ui/SettingsWidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QString StorageSection::rootLine(const std::optional<QString> &root)
{
    // Only an optional without a value gives 未设置; a root that is set is shown as it is.
    return QStringLiteral("当前存储目录：") + (root ? *root : QStringLiteral("未设置"));
}

StorageSection::StorageSection(SettingsController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("StorageSection"));
    const Os os = currentOs();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_root = new QLabel(this);
    m_root->setObjectName(QStringLiteral("storageRootLabel"));
    m_root->setWordWrap(true);
    // Selectable text lets the user copy the path.
    m_root->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_root);

    // Members of a branch not taken stay null, so callers of adviceBox, sandboxNote, chooseButton
    // and permissionButton have to allow for that; on iOS chooseButton returns null.
    if (os == Os::Android) {
        m_advice = new QFrame(this);
        m_advice->setObjectName(QStringLiteral("storageAdviceBox"));
        auto *box = new QVBoxLayout(m_advice);
        box->setContentsMargins(12, 10, 12, 10);
        auto *advice = new QLabel(QStringLiteral("把笔记保存在外部存储目录（/storage/emulated/0/zelvo_notes）才能确保笔记的安全性"),
                                  m_advice);
        advice->setObjectName(QStringLiteral("storageAdviceText"));
        advice->setWordWrap(true);
        box->addWidget(advice);
        watchAppTheme(m_advice, [box = m_advice, advice](const AppTheme &theme) {
            // QLabel is itself a QFrame, so the selector names the box; a plain QFrame rule would
            // also reach the text inside.
            box->setStyleSheet(QStringLiteral("QFrame#storageAdviceBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                   .arg(SettingsWidgets::cssColor(theme.primaryTint), SettingsWidgets::cssColor(theme.primary)));
            advice->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; background: transparent; }"));
        });
        column->addWidget(m_advice);
    } else if (os == Os::iOS) {
        m_sandbox = new QLabel(QStringLiteral("iOS 数据保存在应用文档目录（可在「文件」App 中查看本应用目录）。"
                                              "受系统沙盒限制，不支持切换到任意外部存储路径。"),
                               this);
        m_sandbox->setObjectName(QStringLiteral("storageSandboxNote"));
        m_sandbox->setWordWrap(true);
        column->addWidget(m_sandbox);
    }

    if (os != Os::iOS) {
        // The row has no parent until addLayout below hands it to the column.
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_choose = SettingsWidgets::button(this, QStringLiteral("选择目录"), ButtonLook::Filled,
                                           style()->standardIcon(QStyle::SP_DirOpenIcon), "chooseStorageButton");
        row->addWidget(m_choose);
        connect(m_choose, &QPushButton::clicked, this,
                [this] { guardUi(this, [&] { m_controller.chooseStorageDirectory(); }); });
        if (os == Os::Android) {
            m_permission = SettingsWidgets::button(this, QStringLiteral("申请权限"), ButtonLook::Outlined,
                                                   style()->standardIcon(QStyle::SP_MessageBoxQuestion),
                                                   "allFilesAccessButton");
            row->addWidget(m_permission);
            connect(m_permission, &QPushButton::clicked, this,
                    [this] { guardUi(this, [&] { m_controller.requestAllFilesAccess(); }); });
        }
        // The stretch takes the spare width, so the buttons keep together at the start of the row.
        row->addStretch(1);
        column->addLayout(row);
    }

    // The signal reports changes only, so the direct call after it fills the label for the first
    // time; the label has to exist by then.
    connect(&m_controller.storage().currentBase(), &ObservableSignal::changed, this, &StorageSection::followRoot);
    followRoot();
}

void StorageSection::followRoot()
{
    m_root->setText(rootLine(m_controller.storage().currentBaseValue()));
}
