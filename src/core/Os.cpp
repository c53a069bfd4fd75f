/*
 * Keeps the platform value in one process-wide atomic, seeded from the platform the build targets.
 * The other queries read it at each call, so a new value takes effect at once on all threads.
 */
#include "core/Os.h"

#include <atomic>

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace {

Os hostOs()
{
#if defined(Q_OS_ANDROID) || defined(__ANDROID__)
    return Os::Android;
#elif defined(__APPLE__)
#if TARGET_OS_IPHONE
    return Os::iOS;
#else
    return Os::macOS;
#endif
#elif defined(_WIN32)
    return Os::Windows;
#else
    // Any target not matched above lands here, a BSD for example.
    return Os::Linux;
#endif
}

std::atomic<Os> g_os{hostOs()};

} // namespace

Os currentOs() { return g_os.load(); }

void setCurrentOs(Os os) { g_os.store(os); }

bool isDesktop(Os os) { return os == Os::Windows || os == Os::Linux || os == Os::macOS; }

bool isDesktop() { return isDesktop(currentOs()); }

const char *osName(Os os)
{
    switch (os) {
    case Os::Android: return "android";
    case Os::iOS: return "ios";
    case Os::Windows: return "windows";
    case Os::Linux: return "linux";
    case Os::macOS: return "macos";
    }
    return "unknown";
}
