#pragma once

#include "exchange/ExchangeRunners.h"
#include "exchange/MarkdownImporter.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// One kind of run (import or export) as the settings screen shows it: whether it is running, the
// choices it runs with and its log. It outlives the section that started it, so a section opened
// again attaches to it. Appending a line is O(1); watchers read the new lines from lines().
class ExchangeRun : public QObject
{
    Q_OBJECT
public:
    struct Choice
    {
        std::optional<QString> notebookId;
        std::optional<QString> folder;
        ImportDuplicateStrategy strategy = ImportDuplicateStrategy::skip;

        bool operator==(const Choice &) const = default;
    };

    using QObject::QObject;

    bool isRunning() const { return m_running; }
    const QStringList &lines() const { return m_lines; }
    // The choices of the run going on, or of the last one.
    const Choice &choice() const { return m_choice; }
    // How many runs have started; a watcher that saw another number starts its view afresh.
    int generation() const { return m_generation; }

    // Before a start: the choices the run is given.
    void setChoice(const Choice &choice) { m_choice = choice; }
    // What the runners report to; lives as long as this object.
    ExchangeRunPanel panel();

    // Running on, log emptied.
    void start();
    void append(const QString &line);
    // Running off.
    void finish();

Q_SIGNALS:
    void started();
    void lineAdded();
    void finished();

private:
    QStringList m_lines;
    Choice m_choice;
    bool m_running = false;
    int m_generation = 0;
};
