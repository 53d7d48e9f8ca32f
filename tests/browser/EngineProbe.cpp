// Starts the web engine as the client does, with the given answer to remote debugging
// ("allowed" or "refused"), waits until a page has loaded, then says whether anything
// answers at the given port of the loopback: "open" or "closed"; and on a second line
// whether the engine's environment stood as prepare() left it before the application
// object was made ("settled") or was written again later ("rewritten"). The web engine starts
// once per process, so the engine test runs this program once for each case.
//   engine-probe allowed|refused <port> [more arguments, as the engine reads them]
#include "BrowserEngine.h"
#include "BrowserView.h"

#include <QApplication>
#include <QTcpSocket>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    const bool allowed = std::strcmp(argv[1], "allowed") == 0;
    const quint16 port = static_cast<quint16>(std::atoi(argv[2]));
    BrowserEngine::prepare(argc, argv,
                           allowed ? BrowserEngine::RemoteDebugging::Allowed : BrowserEngine::RemoteDebugging::Refused);
    // What the threads of the application and of the engine will find.
    const auto environment
        = [] { return std::make_pair(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), qgetenv("QTWEBENGINE_REMOTE_DEBUGGING")); };
    const auto prepared = environment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    BrowserView view;
    bool loaded = false;
    QObject::connect(&view, &BrowserView::documentComplete, [&loaded](const QString &, bool isTop) {
        if (isTop)
            loaded = true;
    });
    view.resize(300, 200);
    view.show();
    view.Navigate(QStringLiteral("about:blank"));
    // The engine opens its port as it starts, before any page loads.
    if (!QTest::qWaitFor([&loaded] { return loaded; }, 30000)) {
        std::puts("no page");
        return 3;
    }
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    std::puts(socket.waitForConnected(3000) ? "open" : "closed");
    std::puts(environment() == prepared ? "settled" : "rewritten");
    return 0;
}
