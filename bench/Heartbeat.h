#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace BenchApp {

// The longest gap between the ticks of a 2 ms timer on the UI thread while it runs, in ms.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_longestEnded = 0;
        m_since.start();
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longest;
    }
    // The longest gap so far, the current one included, without stopping.
    double longestMs()
    {
        tick();
        return m_longest;
    }
    // When the longest gap ended, in ms since start().
    double longestEndedMs() const { return m_longestEnded; }

private:
    void tick()
    {
        const double gap = m_clock.nsecsElapsed() / 1e6;
        if (gap > m_longest) {
            m_longest = gap;
            m_longestEnded = m_since.nsecsElapsed() / 1e6;
        }
        m_clock.restart();
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
    double m_longest = 0;
    double m_longestEnded = 0;
};

} // namespace BenchApp
