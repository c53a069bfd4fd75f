/*
 * Builds the notebook export form on top of SettingsExchangeSection, which supplies the widgets,
 * the run state and the current choice. The constructor only arranges those widgets in rows; start
 * and pickFolder pass the work to the SettingsController, and a picked folder comes back through
 * setChosenFolder.
 */
#include "screens/ui/ExportSection.h"

#include "core/Os.h"
#include "core/ui/ErrorGuard.h"
#include "screens/SettingsController.h"
#include "screens/ui/SettingsLogField.h"
#include "screens/ui/SettingsNotebookBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

SettingsExchangeSection::Texts exportTexts()
{
    QString description = QStringLiteral(
        "把所选笔记本下的全部笔记导出到目标文件夹：先以笔记本名建立子目录，再写入 Markdown 文件，引用的附件/图片按原目录"
        "结构一并导出。若目标目录已存在同名文件，则把内容追加到末尾而非覆盖。");
    if (currentOs() == Os::iOS)
        description += QStringLiteral(" iOS 请通过系统「文件」选择目标文件夹。");
    // The texts are matched to the fields of Texts by position and are all strings, so a swapped
    // pair would still compile and show the wrong label.
    return {description,           QStringLiteral("导出笔记本"), QStringLiteral("未选择目标文件夹"),
            QStringLiteral("选择文件夹"), QStringLiteral("开始导出"),   QStringLiteral("导出中..."),
            QStringLiteral("导出日志"),   QStringLiteral("导出过程与异常将显示在此处")};
}

} // namespace

ExportSection::ExportSection(SettingsController &controller, QWidget *parent)
    : SettingsExchangeSection(controller, controller.exportRun(), exportTexts(), parent)
{
    setObjectName(QStringLiteral("ExportSection"));
    QVBoxLayout *column = startColumn();
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    folderRow->addWidget(folderLabel(), 1);
    folderRow->addWidget(pickButton());
    column->addLayout(folderRow);
    auto *startRow = new QHBoxLayout;
    startRow->addWidget(startButton());
    startRow->addStretch(1);
    column->addLayout(startRow);
    column->addWidget(logField());
    followChoice();
}

void ExportSection::start()
{
    guardUi(this, [&] { controller().startExport(choice()); });
}

void ExportSection::pickFolder()
{
    // The picker's callback may arrive after the section has been destroyed, so it holds a
    // QPointer and drops the folder in that case.
    const QPointer<ExportSection> self(this);
    guardUi(this, [&] {
        controller().pickExportFolder([self](const QString &folder) {
            if (self)
                self->setChosenFolder(folder);
        });
    });
}
