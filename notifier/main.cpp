#include "MessageDialog.h"
#include "Pictures.h"
#include "Texts.h"
#include "platform/OrderlyClose.h"
#include "platform/Platform.h"
#include "platform/SingleInstance.h"
#include "uniPelorinNews.h"

#include <QApplication>
#include <QNetworkProxyFactory>

int main(int argc, char *argv[])
{
    Platform::chooseDisplayPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PelorinNews"));
    MessageDialog::setHeading(Texts::newsTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("pelorin-news"));
    QApplication::setWindowIcon(Pictures::applicationIcon());
    // The notifier lives in the tray: closing the alert or a message ends nothing.
    QApplication::setQuitOnLastWindowClosed(false);

    // One notifier per user: a second start ends at once, silently, and asks nothing of
    // the first.
    SingleInstance instance(QStringLiteral("PelorinNewsMutex"));
    if (!instance.tryToBeFirst())
        return 0;

    QNetworkProxyFactory::setUseSystemConfiguration(true); // the system's proxy, for every poll
    TfrmPelorinNews form;
    // Session end and the termination signals close the form normally, so its settings
    // are written. A request that comes during creation is answered once the loop runs.
    Platform::closeOrderlyOnRequest(&form, [&form] { form.close(); });
    QObject::connect(&form, &TfrmPelorinNews::formClosed, &app, &QApplication::quit, Qt::QueuedConnection);
    if (!form.FormCreate())
        return 1;
    return app.exec();
}
