/*
 * Throws one value per table row, keeps it as a std::exception_ptr and hands that pointer to
 * errorTitle, errorMessage and errorDetail. The rows go from the program's own exception types to
 * a std::runtime_error and a plain int, so the three functions must also answer for a throw that
 * has no what() text.
 */
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include <QException>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// What the user and the log get for each kind of caught error.
TEST(ErrorLadder, TitleMessageAndDetailOfEveryKind)
{
    struct Case
    {
        const char *label;
        std::function<void()> raise;
        QString title;
        QString message;
        QString detail;
    };
    const QString failed = QStringLiteral("操作失败");
    const QString storage = QStringLiteral("存储错误");
    const QList<Case> cases = {
        {"own error", [] { throw AppException(QStringLiteral("名称已存在")); }, failed, QStringLiteral("名称已存在"),
         QStringLiteral("名称已存在")},
        {"storage error", [] { throw StorageException(QStringLiteral("无法写入 cfg.json")); }, storage,
         QStringLiteral("无法写入 cfg.json"), QStringLiteral("无法写入 cfg.json")},
        {"engine error with its detail",
         [] { throw StorageException(QStringLiteral("存储空间已满"), "database or disk is full"); }, storage,
         QStringLiteral("存储空间已满"), QStringLiteral("存储空间已满 (database or disk is full)")},
        {"no database", [] { throw DatabaseStateError("Database not initialized"); }, storage,
         QStringLiteral("数据库尚未打开"), QStringLiteral("数据库尚未打开 (Database not initialized)")},
        {"foreign error", [] { throw std::runtime_error("disk gone"); }, failed, QStringLiteral("未知错误"),
         QStringLiteral("disk gone")},
        {"not an exception", [] { throw 42; }, failed, QStringLiteral("未知错误"), QStringLiteral("unknown error")},
        {"own error from a pool job",
         [] {
             // The title and message expected here belong to the StorageException inside, so the
             // three functions have to look through the QUnhandledException wrapper before they
             // classify the error.
             throw QUnhandledException(std::make_exception_ptr(StorageException(QStringLiteral("目录不存在"))));
         },
         storage, QStringLiteral("目录不存在"), QStringLiteral("目录不存在")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::exception_ptr error;
        try {
            c.raise();
        } catch (...) {
            error = std::current_exception();
        }
        // A raise that returns normally leaves the pointer null; the assertion ends the test
        // before the functions receive it.
        ASSERT_TRUE(error);
        EXPECT_EQ(errorTitle(error), c.title);
        EXPECT_EQ(errorMessage(error), c.message);
        EXPECT_EQ(errorDetail(error), c.detail);
    }
}

} // namespace
