#pragma once

#include "core/ui/Toast.h"
#include "store/AppException.h"

#include <QDebug>
#include <QPointer>
#include <QString>

#include <exception>
#include <utility>

inline const QString kStorageErrorTitle = QStringLiteral("存储错误");
inline const QString kOperationFailedTitle = QStringLiteral("操作失败");

// Runs f and turns any error into a toast in the window of context, so that no exception leaves
// a slot, timer or continuation. Gives true when f finished without an error. f may delete
// context (the toast then goes to the active window); callers pass a copy of a member action.
template <typename F>
bool guardUi(QWidget *context, F &&f) noexcept
{
    const QPointer<QWidget> guard(context);
    try {
        std::forward<F>(f)();
        return true;
    } catch (const StorageException &e) {
        qWarning().noquote() << "Storage error: " + e.message();
        showToast(guard.data(), kStorageErrorTitle, e.message());
    } catch (const AppException &e) {
        qWarning().noquote() << "Error: " + e.message();
        showToast(guard.data(), kOperationFailedTitle, e.message());
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        qWarning().noquote() << "Error: " + message;
        showToast(guard.data(), kOperationFailedTitle, message);
    } catch (...) {
        qWarning().noquote() << "Error: unknown";
        showToast(guard.data(), kOperationFailedTitle, QStringLiteral("未知错误"));
    }
    return false;
}
