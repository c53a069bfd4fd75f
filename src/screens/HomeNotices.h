#pragma once

#include <QString>

#include <exception>
#include <functional>

// Where the home screen's controllers show their refusals and errors: a toast sink (title first,
// then the message), or the debug log while there is none.
class HomeNotices
{
public:
    using ToastSink = std::function<void(const QString &title, const QString &message)>;

    // logContext starts the log line of a reported error ("HomeController", "Search failed", ...).
    explicit HomeNotices(QString logContext) : m_logContext(std::move(logContext)) {}

    void setSink(ToastSink sink) { m_sink = std::move(sink); }
    void toast(const QString &title, const QString &message) const;
    // The error's title and message as a toast; its detail goes to the log.
    void reportError(const std::exception_ptr &error) const;

private:
    QString m_logContext;
    ToastSink m_sink;
};
