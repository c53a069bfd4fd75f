#pragma once

#include "screens/ExchangeRun.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsBusyIcon;
class SettingsController;
class SettingsLogField;
class SettingsNotebookBox;

// What the import and export sections share: the notebook and folder choices, the start
// button with its running state, and the log of the run, which lives in the controller: a
// section opened while a run goes on attaches to it. New log lines reach the field in batches.
class SettingsExchangeSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int logBatchMs = 100;

    struct Texts
    {
        QString description;
        QString notebookLabel;
        QString noFolder;
        QString pickFolder;
        QString start;
        QString running;
        QString logLabel;
        QString logHint;
    };

    ExchangeRun::Choice choice() const;
    bool isRunning() const { return m_run.isRunning(); }
    void setChosenFolder(const QString &folder);
    void setChosenNotebook(const std::optional<QString> &notebookId);

    // Runs the start action of the section.
    virtual void start() = 0;
    virtual void pickFolder() = 0;

    QLabel *description() const { return m_description; }
    SettingsNotebookBox *notebookBox() const { return m_notebooks; }
    QLabel *folderLabel() const { return m_folder; }
    QPushButton *pickButton() const { return m_pick; }
    QPushButton *startButton() const { return m_start; }
    SettingsLogField *logField() const { return m_log; }

protected:
    SettingsExchangeSection(SettingsController &controller, ExchangeRun &run, const Texts &texts,
                            QWidget *parent = nullptr);

    // The subclass's own controls follow the running state here.
    virtual void followRunning();
    // The section's column with the description and the notebook drop-down under its label; the
    // subclass adds its rows below.
    QVBoxLayout *startColumn();
    // Shows the choices and the running state; the subclass calls it once it is built.
    void followChoice();
    void resizeEvent(QResizeEvent *event) override;
    SettingsController &controller() const { return m_controller; }
    ExchangeRun::Choice &ownChoice() { return m_choice; }
    const Texts &texts() const { return m_texts; }

private:
    void showFolder();
    void attachLog();
    void flushLog();

    SettingsController &m_controller;
    ExchangeRun &m_run;
    Texts m_texts;
    ExchangeRun::Choice m_choice;
    QLabel *m_description = nullptr;
    SettingsNotebookBox *m_notebooks = nullptr;
    QLabel *m_folder = nullptr;
    QPushButton *m_pick = nullptr;
    QPushButton *m_start = nullptr;
    SettingsBusyIcon *m_spinner = nullptr;
    SettingsLogField *m_log = nullptr;
    QTimer m_batch;
    qsizetype m_shownLines = 0;
    int m_shownGeneration = -1;
};
