#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class SettingsController;

// The storage section: the current storage root, the platform's advice on where to keep the
// notes, and the buttons that choose another root (and on Android ask for all-files access).
// The platform is read when the section is built.
class StorageSection : public QWidget
{
    Q_OBJECT
public:
    explicit StorageSection(SettingsController &controller, QWidget *parent = nullptr);

    // "当前存储目录：" and the root, or "未设置".
    static QString rootLine(const std::optional<QString> &root);

    QLabel *rootLabel() const { return m_root; }
    QFrame *adviceBox() const { return m_advice; }
    QLabel *sandboxNote() const { return m_sandbox; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *permissionButton() const { return m_permission; }

private:
    void followRoot();

    SettingsController &m_controller;
    QLabel *m_root = nullptr;
    QFrame *m_advice = nullptr;
    QLabel *m_sandbox = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_permission = nullptr;
};
