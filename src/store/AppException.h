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

// The user-facing text of a caught error: the message of the program's own errors, what() of
// others, "未知错误" for anything else.
QString errorMessage(const std::exception_ptr &error);
// The toast title of a caught error: "存储错误" for a storage error, "操作失败" otherwise.
QString errorTitle(const std::exception_ptr &error);
