#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QPushButton;
class SettingsBusyIcon;
class SettingsController;
class SettingsLogField;
class SyncService;

// The sync section: server address and password, the buttons that start, stop and configure
// runs, and a live view of the newest lines of the sync log, refreshed at most every 250 ms.
class SyncSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 250;
    static constexpr int shownLineCount = 500;

    explicit SyncSection(SettingsController &controller, QWidget *parent = nullptr);
    ~SyncSection() override;

    // The address (trimmed) and then the password; unless quiet, one toast "已保存".
    bool saveSettings(bool quiet = false);
    void runIncremental();
    void confirmFullSync();
    void stop();

    // The newest lines of the log, joined by "\n".
    static QString shownText(const QStringList &lines);

    QLineEdit *passwordField() const { return m_password; }
    QPushButton *saveButton() const { return m_save; }
    SettingsLogField *logField() const { return m_log; }
    // Shows the newest lines of the log now when a change is pending (the refresh timer's work).
    void refreshLog();

    // The parts only tests and benchmarks look at, kept out of the section's own surface.
    struct Inspector
    {
        const SyncSection &section;
        QLineEdit *addressField() const { return section.m_address; }
        QPushButton *incrementalButton() const { return section.m_incremental; }
        QPushButton *fullButton() const { return section.m_full; }
        QPushButton *stopButton() const { return section.m_stop; }
        // How often the log view took the log's text.
        int refreshCount() const { return section.m_refreshes; }
    };
    Inspector inspect() const { return Inspector{*this}; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // After a failed save: the fields show what is saved.
    void showSavedValues();
    void followRunning();
    void onLogChanged();

    SettingsController &m_controller;
    SyncService &m_sync;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_incremental = nullptr;
    QPushButton *m_full = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_save = nullptr;
    SettingsBusyIcon *m_spinner = nullptr;
    SettingsLogField *m_log = nullptr;
    QTimer m_refresh;
    bool m_pending = false;
    int m_refreshes = 0;
};
