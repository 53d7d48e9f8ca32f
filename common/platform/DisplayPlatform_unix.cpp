#include "Logging.h"
#include "Platform.h"

#include <QByteArray>

namespace Platform {

// Placing the splash and the alert, fading them and raising the main window when it is
// started again are part of how the programs look and behave, and a Wayland client may
// do none of them. So in a Wayland session with an X server beside it (XWayland) both
// programs are X clients. Without XWayland they are Wayland clients and make do: see
// DisplayPlatform.h. Whatever the user has chosen in QT_QPA_PLATFORM stands.
void chooseDisplayPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const bool waylandSession
        = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (!waylandSession)
        return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qCDebug(lcPlatform) << "Wayland session with XWayland: running as an X client";
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        // Qt takes Wayland by itself here.
        qCDebug(lcPlatform) << "Wayland session without XWayland: running as a Wayland client";
    }
}

} // namespace Platform
