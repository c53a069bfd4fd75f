/*
 * Turns SQLite failures into errors with a text for the user. storeJobError unpacks the exception
 * of a job, logs the engine's detail, and wraps the text chosen by engineErrorText in a store
 * exception.
 */
#include "store/EngineErrors.h"

#include "store/AppException.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <QDebug>

QString engineErrorText(int resultCode)
{
    switch (resultCode) {
    // Extended codes are compared before the mask below, which would merge them:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, plain SQLITE_CONSTRAINT.
    case SQLITE_CONSTRAINT_UNIQUE:
        return QStringLiteral("名称已存在");
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return QStringLiteral("记录已存在");
    default:
        break;
    }
    switch (resultCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("存储空间已满，数据未能写入数据库，请清理空间后重试");
    case SQLITE_READONLY:
        return QStringLiteral("数据库只能读取、不能写入，请检查 diary.db 及其所在目录的写入权限");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被占用，请稍后重试");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("数据不完整，未能写入数据库");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件失败，请检查存储设备");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏，无法读取");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开数据库文件，请检查存储目录");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足，数据库操作未能完成");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问数据库文件的权限");
    case SQLITE_TOOBIG:
        return QStringLiteral("内容过大，无法写入数据库");
    default:
        return QStringLiteral("未知错误");
    }
}

std::exception_ptr storeJobError(std::exception_ptr error)
{
    // Rethrowing is how the type behind the pointer is found, so error must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception &e) {
        // Falls back to the primary code when the exception has no positive extended one.
        const int code = e.getExtendedErrorCode() > 0 ? e.getExtendedErrorCode() : e.getErrorCode();
        // The engine's message names tables and columns, never bound values.
        qWarning().noquote() << QStringLiteral("Database error ") + QString::number(code) + QStringLiteral(": ")
                + QString::fromUtf8(e.what());
        const QString text = engineErrorText(code);
        // Only the unique code gets its own type; a primary key conflict remains a
        // StorageException.
        if (code == SQLITE_CONSTRAINT_UNIQUE)
            return std::make_exception_ptr(UniqueConflictException(text, e.what()));
        return std::make_exception_ptr(StorageException(text, e.what()));
    } catch (...) {
        return error;
    }
}
