/*
 * Supplies application details from build-time macros or a given reader, and shares one read among
 * callers through a kept future.
 */
#include "core/AppInfo.h"

#include "core/Async.h"
#include "core/BuildInfo.h"

AppInfo builtAppInfo()
{
    AppInfo info;
    info.appName = QStringLiteral(ZELVO_APP_DISPLAY_NAME);
    info.packageName = QStringLiteral(ZELVO_PACKAGE_ID);
    info.version = QStringLiteral(ZELVO_VERSION);
    info.buildNumber = QStringLiteral(ZELVO_BUILD_NUMBER);
    return info;
}

AppInfoSource::AppInfoSource(Reader reader) : m_reader(std::move(reader)) {}

QFuture<AppInfo> AppInfoSource::get()
{
    // A read still running is no failure: callers arriving meanwhile share its future instead of
    // starting another.
    const bool failed = m_hasKept && m_kept.isFinished() && (m_kept.isCanceled() || m_kept.resultCount() == 0);
    if (!m_hasKept || failed) {
        try {
            m_kept = m_reader ? m_reader() : readyFuture(builtAppInfo());
        } catch (...) {
            m_kept = failedFuture<AppInfo>(std::current_exception());
        }
        m_hasKept = true;
    }
    return m_kept;
}
