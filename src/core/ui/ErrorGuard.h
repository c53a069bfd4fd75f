#pragma once

#include "core/ui/Toast.h"
#include "store/AppException.h"

#include <QDebug>
#include <QPointer>
#include <QString>

#include <exception>
#include <utility>

// Runs f and turns any error into a toast in the window of context (errorTitle, errorMessage;
// the detail goes to the log), so that no exception leaves a slot, timer or continuation. Gives
// true when f finished without an error. f may delete context (the toast then goes to the
// active window); callers pass a copy of a member action.
template <typename F>
bool guardUi(QWidget *context, F &&f) noexcept
{
    const QPointer<QWidget> guard(context);
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qWarning().noquote() << QStringLiteral("Error: ") + errorDetail(error);
        showToast(guard.data(), errorTitle(error), errorMessage(error));
    }
    return false;
}
