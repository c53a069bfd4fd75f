#pragma once

#include "screens/ui/FormDialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks before a full sync: the user types the server's full address again, and "开始全量同步"
// is enabled only while that text (trimmed, trailing "/" removed) equals the address exactly.
class FullSyncConfirmDialog : public FormDialog
{
    Q_OBJECT
public:
    // The sample sync-server address of the address hints.
    static QString sampleAddress();
    // Whether the typed text confirms the address.
    static bool matches(const QString &typed, const QString &address);

    explicit FullSyncConfirmDialog(const QString &address, QWidget *parent = nullptr);

    QString address() const { return m_address; }
    QLineEdit *confirmField() const { return m_field; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Shows the dialog over the window of parent; onAnswer gets true only from "开始全量同步"
    // (closing it any other way is a cancel).
    static FullSyncConfirmDialog *ask(QWidget *parent, const QString &address, std::function<void(bool)> onAnswer);

private:
    void follow();

    QString m_address;
    QLineEdit *m_field = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_cancel = nullptr;
};
