#pragma once

#include <QFuture>
#include <QString>

#include <functional>

// What the platform tells about the running application. The last two values are not shown.
struct AppInfo
{
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    QString buildSignature;
    QString installerStore;

    bool operator==(const AppInfo &) const = default;
};

// The values fixed when the application was built.
AppInfo builtAppInfo();

// The application information, read the first time it is asked for and kept for the run; later
// requests get the kept copy without reading again. A failed read is tried again next time.
class AppInfoSource
{
public:
    using Reader = std::function<QFuture<AppInfo>()>;

    // Without a reader the built values are given.
    explicit AppInfoSource(Reader reader = {});

    QFuture<AppInfo> get();

private:
    Reader m_reader;
    QFuture<AppInfo> m_kept;
    bool m_hasKept = false;
};
