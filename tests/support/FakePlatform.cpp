/*
 * Stands in for the platform in tests: permission answers are set beforehand and requests
 * recorded, and log messages are collected while a capture lives. Captures nest through a global
 * pointer to the innermost one, which alone receives lines. They must end in reverse order, since
 * each puts back the handler and pointer it found.
 */
#include "support/FakePlatform.h"

#include <QMutexLocker>

PermissionStatus FakeStoragePermissions::status(StoragePermission permission)
{
    return statuses.value(permission, PermissionStatus::Denied);
}

QMap<StoragePermission, PermissionStatus> FakeStoragePermissions::request(const QList<StoragePermission> &permissions)
{
    if (onRequest)
        onRequest();
    QMap<StoragePermission, PermissionStatus> reply;
    for (StoragePermission permission : permissions) {
        requested.append(permission);
        const auto it = answers.constFind(permission);
        // A permission without a prepared answer is recorded as requested but missing from the
        // reply.
        if (it == answers.constEnd())
            continue;
        reply.insert(permission, *it);
        if (*it == PermissionStatus::Granted)
            statuses.insert(permission, PermissionStatus::Granted);
    }
    return reply;
}

bool FakeStoragePermissions::openAppSettings()
{
    ++settingsOpened;
    return true;
}

namespace {
CapturedLog *g_current = nullptr;
QMutex g_currentMutex;
} // namespace

CapturedLog::CapturedLog()
{
    QMutexLocker lock(&g_currentMutex);
    m_outer = g_current;
    g_current = this;
    m_previous = qInstallMessageHandler(&CapturedLog::handler);
}

CapturedLog::~CapturedLog()
{
    QMutexLocker lock(&g_currentMutex);
    qInstallMessageHandler(m_previous);
    g_current = m_outer;
}

void CapturedLog::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_currentMutex);
    if (!g_current)
        return;
    // The global lock is taken before the capture's own; lines() takes only the latter, so the two
    // cannot deadlock.
    QMutexLocker own(&g_current->m_mutex);
    g_current->m_lines.append(message);
}

QStringList CapturedLog::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

bool CapturedLog::contains(const QString &line) const { return lines().contains(line); }

bool CapturedLog::anyStartsWith(const QString &prefix) const
{
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}
