#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

// Base of the program's own errors: each carries a user-facing Chinese message.
class AppException : public std::exception
{
public:
    explicit AppException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    // what() gives detail (for log lines) instead of the message.
    AppException(QString message, std::string detail) : m_message(std::move(message)), m_what(std::move(detail)) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// The storage error: thrown by the storage service and the database service; shown unchanged
// under the toast title "存储错误".
class StorageException : public AppException
{
public:
    using AppException::AppException;
};

// A write refused because a unique column (a tag's name, an attachment's path) already holds the
// value.
class UniqueConflictException : public StorageException
{
public:
    using StorageException::StorageException;
};

// The one way caught errors are shown and logged. An error a QtConcurrent job threw (wrapped in
// QUnhandledException) counts as itself.
//
// The user-facing text of a caught error: the message of the program's own errors, "未知错误"
// for anything else (whose detail belongs in the log, see errorDetail).
QString errorMessage(const std::exception_ptr &error);
QString errorMessage(const std::exception &error);
// The toast title of a caught error: "存储错误" for a storage error, "操作失败" otherwise.
QString errorTitle(const std::exception_ptr &error);
// The text of a caught error for a log line: the message of the program's own errors (with
// their detail when it differs), what() of others, "unknown error" for anything else.
QString errorDetail(const std::exception_ptr &error);
QString errorDetail(const std::exception &error);
