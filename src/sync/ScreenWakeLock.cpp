#include "sync/ScreenWakeLock.h"

std::shared_ptr<ScreenWakeLock> createScreenWakeLock()
{
    // Desktop screens stay on by the user's own power settings; on Android and iOS the mobile
    // platform layer replaces this one.
    return std::make_shared<NoScreenWakeLock>();
}
