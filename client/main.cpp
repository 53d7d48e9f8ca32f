#include "Application.h"
#include "BrowserEngine.h"
#include "HttpClient.h"
#include "ModalCloser.h"
#include "platform/OrderlyClose.h"
#include "platform/Platform.h"
#include "platform/SingleInstance.h"
#include "uniPelorin.h"

#include <QFile>
#include <QNetworkProxyFactory>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

// The window gives the start's memory back a second after its first page has loaded;
// when no page loads, it goes back this long after the window has shown.
constexpr std::chrono::seconds StartUpMemoryLatest {30};

} // namespace

int main(int argc, char *argv[])
{
    // Before anything that takes time: a stop signal from here on asks for a normal
    // close, also while the start-up message, the first-run wizard or the log-in is on
    // screen, instead of ending the program with its settings unwritten.
    Platform::catchStopSignals();
    // Before any other thread starts: the large buffers of the window's first
    // show and of the first page are taken from memory readied meanwhile, on a thread of
    // its own, instead of being faulted in page by page on the main thread.
    Platform::prepareStartUpMemory();
    // Before anything can start the web engine: its remote debugging stays closed.
    BrowserEngine::prepare(argc, argv);
    Platform::chooseDisplayPlatform();
    // The web engine shares its drawing context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    OrderlyClose orderlyClose;
    // Nobody is there to answer at the session's end: a stop closes the open dialogs.
    ModalCloser modalCloser(&orderlyClose);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pelorin"));

    // One client per user: a second start brings the first forward and ends quietly.
    SingleInstance instance(QStringLiteral("PelorinQuenvelMutex"));
    if (!instance.tryToBeFirst()) {
        instance.askFirstToComeForward();
        return 0;
    }
    // A second start during the start-up, the wizard or the log-in brings the window
    // forward once it shows.
    instance.holdRequests();

    QNetworkProxyFactory::setUseSystemConfiguration(true); // the system's proxy, for every request
    // The log-in goes out, the web engine starts while it is answered, and the window's
    // first pictures are drawn meanwhile.
    TfrmPelorin::StartUp startUp = TfrmPelorin::prepareStart();
    QApplication::setWindowIcon(TfrmPelorin::applicationIcon());
    QFile skin(QStringLiteral(":/assets/skin.qss"));
    if (skin.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(skin.readAll()));

    TfrmPelorin window;
    window.setStartedLogIn(std::move(startUp.logIn));
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &window, &TfrmPelorin::bringForward);
    window.setCloseAsked([&orderlyClose] { return orderlyClose.isRequested(); });
    if (!window.FormCreate())
        return 0; // no account after the first-run wizard: nothing is stored
    if (orderlyClose.isRequested()) {
        // Asked to stop during the start-up: the window closes as it would once shown,
        // writing the settings, without showing first.
        window.close();
        return 0;
    }
    // From now on the session's end and the stop signals close the window normally, as soon
    // as the dialogs and the request they end have returned.
    orderlyClose.deliverTo(
        &window, [&window] { window.close(); },
        [] {
            // The program's own loop is the first; a deeper one is a dialog's or a request's
            // that has still to return to the code that opened it.
            return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr
                || HttpClient::requestInProgress();
        });
    window.show();
    QTimer::singleShot(StartUpMemoryLatest, &window, [] { Platform::releaseFreedMemory(); });
    instance.releaseRequests();
    return app.exec();
}
