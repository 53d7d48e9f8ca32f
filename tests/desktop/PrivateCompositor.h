#pragma once

#include <QString>

#include <sys/types.h>

// A Wayland compositor of the test's own: weston on its headless back end, without
// XWayland, in a runtime folder of its own. Made before the application object, so that
// the whole test runs as a Wayland client of it and of nothing else.
class PrivateCompositor
{
public:
    PrivateCompositor();
    ~PrivateCompositor();
    PrivateCompositor(const PrivateCompositor &) = delete;
    PrivateCompositor &operator=(const PrivateCompositor &) = delete;

    // Empty when it runs; otherwise why it does not (weston missing, or it ended).
    QString failure() const { return m_failure; }

private:
    pid_t m_pid = -1;
    QString m_folder;
    QString m_failure;
};
