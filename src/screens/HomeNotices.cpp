/*
 * Turns messages and caught exceptions into toasts, with the log as the fallback.
 */
#include "screens/HomeNotices.h"

#include "store/AppException.h"

#include <QDebug>

void HomeNotices::toast(const QString &title, const QString &message) const
{
    if (m_sink)
        m_sink(title, message);
    else
        qInfo().noquote() << QStringLiteral("Toast: ") + title + QStringLiteral(" ") + message;
}

void HomeNotices::reportError(const std::exception_ptr &error) const
{
    // Logged in any case, because the toast carries only the title and message.
    qWarning().noquote() << m_logContext + QStringLiteral(": ") + errorDetail(error);
    toast(errorTitle(error), errorMessage(error));
}
