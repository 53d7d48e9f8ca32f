/*
 * Starts a headless weston compositor with no XWayland in a fresh temporary runtime folder, waits
 * until its socket exists, and only then points this process's environment at it. Each failure
 * along the way records a reason in m_failure and returns early, so the environment is changed
 * only on success. The destructor uses m_pid and m_folder to stop the child and delete the folder.
 */
#include "PrivateCompositor.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// weston creates this socket inside XDG_RUNTIME_DIR, so it appears as the folder plus
// "/wayland-test".
constexpr char SocketName[] = "wayland-test";

} // namespace

PrivateCompositor::PrivateCompositor()
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty()) {
        m_failure = QStringLiteral("weston is not installed (Debian package weston)");
        return;
    }
    // A short path of its own in /tmp (mode 700): the socket's path must stay short.
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/pelorin-weston-XXXXXX";
    // mkdtemp rewrites the XXXXXX in the buffer in place, so folder holds the real path only after
    // this call, and m_folder is taken from it afterwards.
    if (!::mkdtemp(folder.data())) {
        m_failure = QStringLiteral("no runtime folder for weston");
        return;
    }
    m_folder = QString::fromLocal8Bit(folder);
    const std::string log = (m_folder + QStringLiteral("/weston.log")).toStdString();

    m_pid = ::fork();
    // The child's output goes to /dev/null, and XDG_RUNTIME_DIR is set in the child alone. If
    // execlp fails, _exit(127) ends the child without running the parent's atexit handlers or
    // static destructors.
    if (m_pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::setenv("XDG_RUNTIME_DIR", folder.constData(), 1);
        const std::string logArgument = "--log=" + log;
        const std::string socketArgument = std::string("--socket=") + SocketName;
        ::execlp("weston", "weston", "--backend=headless-backend.so", "--width=1280", "--height=1024",
                 socketArgument.c_str(), "--idle-time=0", "--no-config", logArgument.c_str(),
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (m_pid < 0) {
        m_failure = QStringLiteral("weston could not be started");
        return;
    }
    // weston says nothing when it is ready; its socket is there once it listens.
    const QString socket = m_folder + QLatin1Char('/') + QLatin1String(SocketName);
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(socket)) {
        // WNOHANG polls without blocking and reaps a child that has already exited. Setting m_pid
        // to -1 then keeps the destructor from signalling or waiting on that pid.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            m_failure = QStringLiteral("weston ended at start; see ") + QString::fromStdString(log);
            return;
        }
        // On timeout m_pid stays positive, so the destructor still terminates the child.
        if (clock.elapsed() > 20000) {
            m_failure = QStringLiteral("weston did not listen within 20 s");
            return;
        }
        QThread::msleep(20);
    }
    // The programs find it as they would in a Wayland session without XWayland.
    qputenv("WAYLAND_DISPLAY", socket.toLocal8Bit());
    qputenv("XDG_SESSION_TYPE", "wayland");
    // With DISPLAY and QT_QPA_PLATFORM removed, clients have no X server to fall back on and Qt
    // chooses its platform from the Wayland variables.
    qunsetenv("DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
}

PrivateCompositor::~PrivateCompositor()
{
    // m_pid is positive only when fork succeeded and the child was not reaped. SIGTERM is followed
    // by a blocking wait, so no zombie is left.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    // Removes the folder with the socket and weston.log, including after a timeout.
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}
