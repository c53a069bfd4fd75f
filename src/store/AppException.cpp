#include "store/AppException.h"

QString errorMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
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
