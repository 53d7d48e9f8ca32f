#include "MessageDialog.h"
#include "ModalCloser.h"
#include "Pictures.h"
#include "Texts.h"
#include "platform/InstanceLock.h"
#include "platform/OrderlyClose.h"
#include "platform/Platform.h"
#include "uniPelorinNews.h"

#include <QApplication>
#include <QThread>

int main(int argc, char *argv[])
{
    // Before anything that takes time: a stop signal from here on asks for a normal
    // close instead of ending the notifier with its settings unwritten.
    Platform::catchStopSignals();
    Platform::chooseDisplayPlatform();
    QApplication app(argc, argv);
    OrderlyClose orderlyClose;
    // Nobody is there to answer at the session's end: a stop closes the open messages.
    ModalCloser modalCloser(&orderlyClose);
    QApplication::setApplicationName(QStringLiteral("PelorinNews"));
    MessageDialog::setHeading(Texts::newsTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("pelorin-news"));
    QApplication::setWindowIcon(Pictures::applicationIcon());
    // The notifier lives in the tray: closing the alert or a message ends nothing.
    QApplication::setQuitOnLastWindowClosed(false);

    // One notifier per user: a second start ends at once, silently, and asks nothing of
    // the first (so only the lock, no socket).
    InstanceLock instance(QStringLiteral("PelorinNewsMutex"));
    if (!instance.tryLock())
        return 0;

    TfrmPelorinNews form;
    QObject::connect(&form, &TfrmPelorinNews::formClosed, &app, &QApplication::quit, Qt::QueuedConnection);
    if (!form.FormCreate())
        return 1;
    // Session end and the stop signals close the form normally, so its settings are
    // written, once an open message has been closed. (A poll does not wait for its reply:
    // nothing holds the close up then.)
    orderlyClose.deliverTo(
        &form, [&form] { form.close(); },
        [] { return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr; });
    return app.exec();
}
