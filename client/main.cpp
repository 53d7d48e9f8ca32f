#include "Application.h"
#include "ModalCloser.h"
#include "StartUp.h"
#include "net/HttpClient.h"
#include "net/SingleInstance.h"
#include "platform/OrderlyClose.h"
#include "uniPelorin.h"

#include <QThread>

int main(int argc, char *argv[])
{
    StartUp::prepareProcess(argc, argv);
    Application app(argc, argv);
    StartUp::prepareApplication();
    OrderlyClose orderlyClose;
    // Nobody is there to answer at the session's end: a stop closes the open dialogs.
    ModalCloser modalCloser(&orderlyClose);

    // One client per user: a second start brings the first forward and ends quietly.
    SingleInstance instance(QStringLiteral("PelorinQuenvelMutex"));
    if (!instance.tryToBeFirst()) {
        instance.askFirstToComeForward();
        return 0;
    }
    // A second start during the start-up, the wizard or the log-in brings the window
    // forward once it shows.
    instance.holdRequests();

    // The log-in goes out and the web engine starts while it is answered.
    StartUp::Begun begun = StartUp::begin();
    StartUp::applyLook();

    TfrmPelorin window;
    window.setStartedLogIn(std::move(begun.logIn));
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
    StartUp::releaseMemoryAtTheLatest(&window);
    instance.releaseRequests();
    return app.exec();
}
