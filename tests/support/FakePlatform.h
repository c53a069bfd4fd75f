#pragma once

#include "core/DirectoryPicker.h"
#include "core/Os.h"
#include "core/PlatformDirs.h"
#include "core/PublicStoragePage.h"
#include "core/StoragePermissions.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Sets the platform for the scope and restores the previous one.
class ScopedCurrentOs
{
public:
    explicit ScopedCurrentOs(Os os) : m_previous(currentOs()) { setCurrentOs(os); }
    ~ScopedCurrentOs() { setCurrentOs(m_previous); }
    ScopedCurrentOs(const ScopedCurrentOs &) = delete;
    ScopedCurrentOs &operator=(const ScopedCurrentOs &) = delete;

private:
    Os m_previous;
};

class FakePlatformDirs : public PlatformDirs
{
public:
    QString executable;
    QString documents;
    QString external;

    QString executableDirectory() const override { return executable; }
    QString documentsDirectory() const override { return documents; }
    QString externalStorageDirectory() const override { return external; }
};

// Permission statuses and scripted answers. A granted answer also becomes the status, as on a
// device; a permission without an answer is left out of the reply.
class FakeStoragePermissions : public StoragePermissions
{
public:
    QMap<StoragePermission, PermissionStatus> statuses;  // missing: denied
    QMap<StoragePermission, PermissionStatus> answers;
    QList<StoragePermission> requested;
    int settingsOpened = 0;
    std::function<void()> onRequest;  // runs while a request is "on screen"

    PermissionStatus status(StoragePermission permission) override;
    QMap<StoragePermission, PermissionStatus> request(const QList<StoragePermission> &permissions) override;
    bool openAppSettings() override;
};

class FakeDirectoryPicker : public DirectoryPicker
{
public:
    std::optional<QString> answer;
    int calls = 0;

    std::optional<QString> pickDirectory() override
    {
        ++calls;
        return answer;
    }
};

class FakePublicStoragePage : public PublicStoragePage
{
public:
    struct Reminder
    {
        QString title;
        QString content;
        QString confirmLabel;
        int seconds = 0;
    };

    bool shown = true;
    QList<Reminder> reminders;

    bool isShown() const override { return shown; }
    void showStorageReminder(const QString &title, const QString &content, const QString &confirmLabel,
                             int countdownSeconds) override
    {
        reminders.append({title, content, confirmLabel, countdownSeconds});
    }
};

// Collects toasts as (title, message).
class ToastRecorder
{
public:
    QList<QPair<QString, QString>> toasts;

    std::function<void(const QString &, const QString &)> sink()
    {
        return [this](const QString &title, const QString &message) { toasts.append({title, message}); };
    }
};

// Collects the debug log for its lifetime (all message types), in order.
class CapturedLog
{
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    QStringList lines() const;
    bool contains(const QString &line) const;
    bool anyStartsWith(const QString &prefix) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    CapturedLog *m_outer = nullptr;
};
