/*
 * Ties a notebook choice, a folder choice and a start button to a run object that outlives the
 * widget's view of it. Changes of choice go through followChoice, which redraws the folder and
 * then the enabled state of the controls. The run's signals drive the log: started shows it
 * afresh, lineAdded schedules a batch and finished writes what is left. The shown generation and
 * line count record how much of the run's log the field already holds.
 */
#include "screens/ui/SettingsExchangeSection.h"

#include "screens/SettingsController.h"
#include "screens/ui/SettingsBusyIcon.h"
#include "screens/ui/SettingsLogField.h"
#include "screens/ui/SettingsNotebookBox.h"
#include "screens/ui/SettingsWidgets.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SettingsExchangeSection::SettingsExchangeSection(SettingsController &controller, ExchangeRun &run, const Texts &texts,
                                                 QWidget *parent)
    : QWidget(parent), m_controller(controller), m_run(run), m_texts(texts)
{
    m_description = new QLabel(texts.description, this);
    m_description->setObjectName(QStringLiteral("sectionDescription"));
    m_description->setWordWrap(true);

    m_notebooks = new SettingsNotebookBox(controller.home(), this);
    m_notebooks->setAccessibleName(texts.notebookLabel);

    m_folder = new QLabel(this);
    m_folder->setObjectName(QStringLiteral("chosenFolderLabel"));
    // The path's length must not widen the section; showFolder cuts the text to whatever width the
    // layout gives.
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_pick = SettingsWidgets::button(this, texts.pickFolder, ButtonLook::Outlined,
                                     style()->standardIcon(QStyle::SP_DirOpenIcon), "pickFolderButton");
    m_start = SettingsWidgets::button(this, texts.start, ButtonLook::Filled, style()->standardIcon(QStyle::SP_MediaPlay),
                                      "startRunButton");
    m_spinner = new SettingsBusyIcon(m_start, Qt::white);

    m_log = new SettingsLogField(texts.logLabel, this);
    m_log->setHint(texts.logHint);
    m_log->field()->setReadOnly(true);

    // A run going on gives the section its choices.
    if (m_run.isRunning())
        m_choice = m_run.choice();
    // Set before the connection below, so that a change signal from the box cannot reach the
    // virtual followRunning while the object is still being built.
    m_notebooks->setChosenId(m_choice.notebookId);

    connect(m_notebooks, &SettingsNotebookBox::chosenChanged, this, [this] {
        m_choice.notebookId = m_notebooks->chosenId();
        followChoice();
    });
    connect(m_pick, &QPushButton::clicked, this, [this] { pickFolder(); });
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });

    m_batch.setSingleShot(true);
    m_batch.setInterval(logBatchMs);
    connect(&m_batch, &QTimer::timeout, this, &SettingsExchangeSection::flushLog);
    connect(&m_run, &ExchangeRun::started, this, [this] {
        attachLog();
        followRunning();
    });
    // A running timer is left alone, since restarting it for each line would put the output off
    // for as long as lines keep coming. Lines at 0, 30 and 90 ms appear together at 100 ms.
    connect(&m_run, &ExchangeRun::lineAdded, this, [this] {
        if (!m_batch.isActive())
            m_batch.start();
    });
    // The last lines are written at once rather than after the pending batch.
    connect(&m_run, &ExchangeRun::finished, this, [this] {
        m_batch.stop();
        flushLog();
        followRunning();
    });
    attachLog();
}

QVBoxLayout *SettingsExchangeSection::startColumn()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_description);
    auto *notebook = new QVBoxLayout;
    notebook->setSpacing(4);
    notebook->addWidget(SettingsWidgets::fieldLabel(m_texts.notebookLabel, this));
    notebook->addWidget(m_notebooks);
    column->addLayout(notebook);
    return column;
}

ExchangeRun::Choice SettingsExchangeSection::choice() const { return m_choice; }

void SettingsExchangeSection::setChosenFolder(const QString &folder)
{
    m_choice.folder = folder;
    followChoice();
}

void SettingsExchangeSection::setChosenNotebook(const std::optional<QString> &notebookId)
{
    // The id is read back from the box, so the stored choice matches what the box holds.
    m_notebooks->setChosenId(notebookId);
    m_choice.notebookId = m_notebooks->chosenId();
    followChoice();
}

void SettingsExchangeSection::followChoice()
{
    showFolder();
    followRunning();
}

void SettingsExchangeSection::showFolder()
{
    // One line, cut with an ellipsis.
    const QString folder = m_choice.folder.value_or(QString());
    const QString full = folder.isEmpty() ? m_texts.noFolder : folder;
    m_folder->setToolTip(folder);
    // Cutting in the middle keeps both ends of the path readable. The floor of 40 pixels covers a
    // label that has hardly any width yet.
    m_folder->setText(m_folder->fontMetrics().elidedText(full, Qt::ElideMiddle, std::max(40, m_folder->width())));
}

void SettingsExchangeSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showFolder();
}

// Safe to call repeatedly, because the spinner ignores a state it already has. Starting needs a
// notebook and a folder, both set and not empty, and no run going on.
void SettingsExchangeSection::followRunning()
{
    const bool running = m_run.isRunning();
    const bool ready = m_choice.notebookId && !m_choice.notebookId->isEmpty() && m_choice.folder && !m_choice.folder->isEmpty();
    m_notebooks->setEnabled(!running);
    m_pick->setEnabled(!running);
    m_start->setEnabled(!running && ready);
    m_start->setText(running ? m_texts.running : m_texts.start);
    m_spinner->setRunning(running);
}

void SettingsExchangeSection::attachLog()
{
    // The generation must be stored before flushLog runs, or the two methods would call each other
    // without end.
    m_shownGeneration = m_run.generation();
    m_shownLines = 0;
    m_log->clear();
    flushLog();
}

void SettingsExchangeSection::flushLog()
{
    // Another generation means the line count belongs to an earlier run, so the field is refilled
    // from the first line.
    if (m_shownGeneration != m_run.generation()) {
        attachLog();
        return;
    }
    const QStringList &lines = m_run.lines();
    if (m_shownLines >= lines.size())
        return;
    QString added;
    for (qsizetype i = m_shownLines; i < lines.size(); ++i) {
        if (i > m_shownLines)
            added += u'\n';
        added += lines[i];
    }
    m_shownLines = lines.size();
    m_log->appendLines(added);
}
