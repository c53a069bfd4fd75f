/*
 * Keeps the log lines and running state of one exchange run and signals their changes; the panel's
 * callbacks hold this object's address.
 */
#include "screens/ExchangeRun.h"

ExchangeRunPanel ExchangeRun::panel()
{
    ExchangeRunPanel panel;
    panel.owner = this;
    panel.startRun = [this] { start(); };
    panel.appendLog = [this](const QString &line) { append(line); };
    panel.finishRun = [this] { finish(); };
    return panel;
}

void ExchangeRun::start()
{
    m_lines.clear();
    m_running = true;
    ++m_generation;
    Q_EMIT started();
}

void ExchangeRun::append(const QString &line)
{
    m_lines.append(line);
    Q_EMIT lineAdded();
}

void ExchangeRun::finish()
{
    // A repeated finish is ignored, so finished is emitted once per start.
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT finished();
}
