/*
 * Implements the Scheduler interface on Qt's event loop, so callbacks need that loop running.
 */
#pragma once

#include "editor/Scheduler.h"

#include <QHash>
#include <QObject>

class QTimer;

// Scheduler on single-shot QTimers of the thread that owns it.
class QtScheduler : public QObject, public Scheduler
{
    Q_OBJECT
public:
    explicit QtScheduler(QObject *parent = nullptr);
    ~QtScheduler() override;

    Handle schedule(int delayMs, std::function<void()> callback) override;
    void cancel(Handle handle) override;

    int pendingCount() const { return int(m_timers.size()); }

private:
    Handle m_next = 0;
    // Holds only waiting timers; an entry leaves before its callback starts, so pendingCount()
    // excludes the running one.
    QHash<Handle, QTimer *> m_timers;
};
