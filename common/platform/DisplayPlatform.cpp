#include "DisplayPlatform.h"

#include <QGuiApplication>

namespace {

// "wayland", or "wayland-egl" and the like when a particular client buffer is forced.
bool nativeWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

namespace Platform {

bool canPlaceWindows()
{
    return !nativeWayland();
}

bool canFadeWindows()
{
    return !nativeWayland();
}

} // namespace Platform
