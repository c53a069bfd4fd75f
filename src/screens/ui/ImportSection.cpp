/*
 * Adds to the shared exchange section what an import needs: a box for the same-title strategy, and
 * rows that switch between side by side and stacked. The constructor takes the labels, buttons and
 * log field from the base class and arranges them around the box. A pick in the box is written to
 * ownChoice(), and start() hands choice() to the controller. The layout depends on the width of
 * the whole window, not of the section, so the section watches its window through an event filter.
 */
#include "screens/ui/ImportSection.h"

#include "core/Os.h"
#include "core/ui/ErrorGuard.h"
#include "screens/SettingsController.h"
#include "screens/ui/SettingsLogField.h"
#include "screens/ui/SettingsNotebookBox.h"
#include "screens/ui/SettingsWidgets.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

using SettingsWidgets::fieldLabel;

namespace {

SettingsExchangeSection::Texts importTexts()
{
    QString description = QStringLiteral(
        "从本地目录批量导入 Markdown 笔记及其引用的图片/附件（仅当前目录，不含子目录）。遇到同名笔记按所选策略处理"
        "（跳过/覆盖/追加）；若有链接文件缺失，将中止本次导入且不写入任何数据。");
    if (currentOs() == Os::iOS)
        description += QStringLiteral(" iOS 请通过系统「文件」选择文件夹。");
    return {description,         QStringLiteral("目标笔记本"), QStringLiteral("未选择目录"),
            QStringLiteral("选择目录"), QStringLiteral("开始导入"),   QStringLiteral("导入中..."),
            QStringLiteral("导入日志"), QStringLiteral("导入过程与异常将显示在此处")};
}

// Order of the entries in the box. The constructor also uses a strategy's numeric value as its
// index here, so the enum values have to run 0, 1, 2 in this same order.
constexpr ImportDuplicateStrategy kStrategies[] = {ImportDuplicateStrategy::skip, ImportDuplicateStrategy::overwrite,
                                                   ImportDuplicateStrategy::append};

} // namespace

QString ImportSection::strategyLabel(ImportDuplicateStrategy strategy)
{
    switch (strategy) {
    case ImportDuplicateStrategy::skip:
        return QStringLiteral("重名跳过");
    case ImportDuplicateStrategy::overwrite:
        return QStringLiteral("重名覆盖");
    case ImportDuplicateStrategy::append:
        return QStringLiteral("重名追加");
    }
    return QString();
}

ImportSection::ImportSection(SettingsController &controller, QWidget *parent)
    : SettingsExchangeSection(controller, controller.importRun(), importTexts(), parent)
{
    setObjectName(QStringLiteral("ImportSection"));
    m_strategy = new QComboBox(this);
    m_strategy->setObjectName(QStringLiteral("strategyBox"));
    m_strategy->setAccessibleName(QStringLiteral("重名处理策略"));
    for (ImportDuplicateStrategy strategy : kStrategies)
        m_strategy->addItem(strategyLabel(strategy), static_cast<int>(strategy));
    m_strategy->setCurrentIndex(static_cast<int>(ownChoice().strategy));
    // activated fires for a pick by the user only, so setting the index above does not write back
    // into the choice.
    connect(m_strategy, &QComboBox::activated, this,
            [this](int index) { ownChoice().strategy = static_cast<ImportDuplicateStrategy>(m_strategy->itemData(index).toInt()); });

    QVBoxLayout *column = startColumn();
    m_folderRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_folderRow->addWidget(folderLabel(), 1);
    m_folderRow->addWidget(pickButton());
    column->addLayout(m_folderRow);
    auto *strategyColumn = new QVBoxLayout;
    strategyColumn->setSpacing(4);
    strategyColumn->addWidget(fieldLabel(QStringLiteral("重名处理策略"), this));
    m_strategyRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_strategyRow->addWidget(m_strategy, 1);
    m_strategyRow->addWidget(startButton());
    strategyColumn->addLayout(m_strategyRow);
    column->addLayout(strategyColumn);
    column->addWidget(logField());
    // A starting layout, side by side, until showEvent can measure the real window.
    fitWindowWidth(wideWindowWidth);
    followChoice();
}

// At 899 the rows stack, at 900 they stay side by side. The stretch of the first item is dropped
// when stacked, because it would then hand out height instead of width.
void ImportSection::fitWindowWidth(int width)
{
    m_stacked = width < wideWindowWidth;
    const QBoxLayout::Direction direction = m_stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    m_folderRow->setDirection(direction);
    m_folderRow->setSpacing(8);
    m_strategyRow->setDirection(direction);
    m_strategyRow->setSpacing(m_stacked ? 12 : 8);
    m_folderRow->setStretch(0, m_stacked ? 0 : 1);
    m_strategyRow->setStretch(0, m_stacked ? 0 : 1);
}

// The section may sit in another window at the next show, so the filter moves along with it. The
// width is read on every show, since resizes that came before the filter was installed went
// unnoticed.
void ImportSection::showEvent(QShowEvent *event)
{
    SettingsExchangeSection::showEvent(event);
    QWidget *top = window();
    if (top != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        top->installEventFilter(this);
    }
    fitWindowWidth(top->width());
}

bool ImportSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        fitWindowWidth(m_window->width());
    return SettingsExchangeSection::eventFilter(watched, event);
}

void ImportSection::followRunning()
{
    SettingsExchangeSection::followRunning();
    // m_strategy is null until the constructor has built the box.
    if (m_strategy)
        m_strategy->setEnabled(!isRunning());
}

void ImportSection::start()
{
    guardUi(this, [&] { controller().startImport(choice()); });
}

void ImportSection::pickFolder()
{
    // The folder may be reported after the section is gone; the guarded pointer, copied into the
    // callback, then drops the answer.
    const QPointer<ImportSection> self(this);
    guardUi(this, [&] {
        controller().pickImportFolder([self](const QString &folder) {
            if (self)
                self->setChosenFolder(folder);
        });
    });
}
