/*
 * Turns a caught error into display text, a title or a log line by rethrowing it and choosing by
 * type. The exception_ptr forms first peel off QtConcurrent wrappers, while the reference forms
 * take the object as given. The pointers must not be null, since rethrowing a null exception_ptr
 * is undefined.
 */
#include "store/AppException.h"

#include <QException>

namespace {

// The error inside a QtConcurrent wrapper, else the error itself.
std::exception_ptr unwrapped(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException &wrapper) {
        // A wrapper can hold no exception; control then falls through and the wrapper itself is
        // returned.
        if (wrapper.exception())
            return unwrapped(wrapper.exception());
    } catch (...) {
    }
    return error;
}

// describe(e) for a standard exception, other for anything else.
template <typename Describe>
QString describeCaught(const std::exception_ptr &error, Describe describe, const QString &other)
{
    try {
        std::rethrow_exception(unwrapped(error));
    } catch (const std::exception &e) {
        return describe(e);
    } catch (...) {
        return other;
    }
}

} // namespace

QString errorMessage(const std::exception_ptr &error)
{
    return describeCaught(error, [](const std::exception &e) { return errorMessage(e); }, QStringLiteral("未知错误"));
}

QString errorMessage(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const AppException *>(&error))
        return own->message();
    return QStringLiteral("未知错误");
}

QString errorTitle(const std::exception_ptr &error)
{
    try {
        // Subclasses such as UniqueConflictException land in the first catch too.
        std::rethrow_exception(unwrapped(error));
    } catch (const StorageException &) {
        return QStringLiteral("存储错误");
    } catch (...) {
        return QStringLiteral("操作失败");
    }
}

QString errorDetail(const std::exception_ptr &error)
{
    return describeCaught(error, [](const std::exception &e) { return errorDetail(e); }, QStringLiteral("unknown error"));
}

QString errorDetail(const std::exception &error)
{
    const QString what = QString::fromUtf8(error.what());
    if (const auto *own = dynamic_cast<const AppException *>(&error)) {
        // The message-only constructor stores the same text in both, so it is given once;
        // "数据库尚未打开" with the detail "Database not initialized" gives "数据库尚未打开 (Database not
        // initialized)".
        if (what.isEmpty() || what == own->message())
            return own->message();
        return own->message() + QStringLiteral(" (") + what + QStringLiteral(")");
    }
    return what;
}
