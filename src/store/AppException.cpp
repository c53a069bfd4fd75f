#include "store/AppException.h"

namespace {

const QString kUnknownError = QStringLiteral("未知错误");

} // namespace

QString errorMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorMessage(e);
    } catch (...) {
        return kUnknownError;
    }
}

QString errorMessage(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const AppException *>(&error))
        return own->message();
    return kUnknownError;
}

QString errorTitle(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StorageException &) {
        return QStringLiteral("存储错误");
    } catch (...) {
        return QStringLiteral("操作失败");
    }
}

QString errorDetail(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorDetail(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString errorDetail(const std::exception &error)
{
    const QString what = QString::fromUtf8(error.what());
    if (const auto *own = dynamic_cast<const AppException *>(&error)) {
        if (what.isEmpty() || what == own->message())
            return own->message();
        return own->message() + QStringLiteral(" (") + what + QStringLiteral(")");
    }
    return what;
}
