/*
 * Lists the notebooks as buttons and turns the user's pick into a future. The rows are built on
 * construction and again whenever the notebook signal reports a change, from the signal's current
 * value. A click closes the dialog with the notebook's id, and the close callback completes the
 * future with it. Cancelling completes it with nullopt, as does a failure to show the dialog.
 */
#include "screens/ui/TargetNotebookDialog.h"

#include "core/ui/AppTheme.h"
#include "screens/HomeController.h"
#include "screens/ui/HomeIcons.h"

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

TargetNotebookDialog::TargetNotebookDialog(HomeController &home, QWidget *parent)
    : FormDialog(QStringLiteral("选择目标笔记本"), parent), m_home(home)
{
    setObjectName(QStringLiteral("TargetNotebookDialog"));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *wrap = new QWidget(scroll);
    m_rows = new QVBoxLayout(wrap);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(wrap);
    scroll->setMaximumHeight(420);
    body()->addWidget(scroll);
    addButton(QStringLiteral("取消"), ButtonLook::Text, QVariant())->setObjectName(QStringLiteral("dialogCancelButton"));
    connect(&m_home.notebooks, &ObservableSignal::changed, this, &TargetNotebookDialog::rebuild);
    rebuild();
}

void TargetNotebookDialog::rebuild()
{
    // takeAt hands over the layout item but not its widget, so both are deleted; the trailing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Notebook> notebooks = m_home.notebooks.get();
    if (notebooks.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("暂无笔记本"));
        none->setObjectName(QStringLiteral("targetNotebookEmptyText"));
        none->setAlignment(Qt::AlignCenter);
        m_rows->addWidget(none);
        return;
    }
    const QIcon icon = homeIcon(HomeGlyph::Notebook, currentAppTheme().primary);
    for (const Notebook &notebook : notebooks) {
        auto *row = new QPushButton(icon, notebook.title);
        row->setObjectName(QStringLiteral("targetNotebookRow"));
        row->setProperty("notebookId", notebook.id);
        row->setAutoDefault(false);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        setButtonLook(row, ButtonLook::Text);
        const QString id = notebook.id;
        connect(row, &QPushButton::clicked, this, [this, id] { finish(id); });
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
}

QFuture<std::optional<QString>> TargetNotebookDialog::choose(QWidget *parent, HomeController &home)
{
    // Shared, since both the close callback and the fallback below may have to complete it.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> future = promise->future();
    auto *dialog = new TargetNotebookDialog(home);
    const FormDialog *shown = showFormDialog(
        parent, dialog,
        [promise](const QVariant &result) {
            // A row's id arrives as a QString, whereas cancel passes an invalid QVariant.
            promise->addResult(result.typeId() == QMetaType::QString ? std::optional<QString>(result.toString())
                                                                      : std::nullopt);
            promise->finish();
        },
        false);
    // Without this a null return could leave the caller waiting forever; the isFinished check
    // prevents a second result when the callback has already run.
    if (!shown && !future.isFinished()) {
        promise->addResult(std::nullopt);
        promise->finish();
    }
    return future;
}
