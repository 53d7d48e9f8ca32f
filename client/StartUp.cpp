#include "StartUp.h"

#include "BrowserEngine.h"
#include "BrowserProfile.h"
#include "BrowserView.h"
#include "Logging.h"
#include "platform/OrderlyClose.h"
#include "platform/Platform.h"
#include "settings/ClientSettings.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"
#include "uniPelorin.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QNetworkProxyFactory>
#include <QTimer>

#include <chrono>

namespace {

// A second after the first page has loaded, the start's freed memory goes back...
constexpr std::chrono::seconds MemoryAfterFirstPage {1};
// ... or this long after the window has shown, when no page loads.
constexpr std::chrono::seconds MemoryAtTheLatest {30};

} // namespace

namespace StartUp {

void prepareProcess(int &argc, char **argv)
{
    // Before anything that takes time: a stop signal from here on asks for a normal
    // close, also while the start-up message, the first-run wizard or the log-in is on
    // screen, instead of ending the program with its settings unwritten.
    Platform::catchStopSignals();
    // Before anything can start the web engine: its remote debugging stays closed.
    BrowserEngine::prepare(argc, argv);
    Platform::chooseDisplayPlatform();
    // The web engine shares its drawing context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pelorin"));
    // The environment is complete since prepareProcess(): the profile finds nothing left to
    // write when the engine starts. Fontconfig is set up once, here: the web engine and the
    // window's words then find it ready, instead of two threads setting it up at once.
    QFontDatabase::families();
    QNetworkProxyFactory::setUseSystemConfiguration(true); // the system's proxy, for every request
}

Begun begin()
{
    Begun begun;
    // Only the account is needed to send the log-in ahead; the PINs are deciphered when
    // the window reads its settings, not before the web engine starts.
    const SettingsStore store(QString::fromLatin1(SettingsNames::ClientSection));
    MemberSettings member;
    member.userName = store.readString(SettingsNames::UserName);
    member.pass = store.readString(SettingsNames::Pass);
    if (member.hasAccount()) {
        qCDebug(lcClient) << "the stored account's log-in goes out ahead";
        begun.logIn = std::make_unique<AccountProtocol::StartedLogIn>(member.userName, member.pass);
    }
    qCDebug(lcClient) << "the web engine starts";
    begun.profile = BrowserProfile::shared();
    return begun;
}

void applyLook()
{
    QApplication::setWindowIcon(TfrmPelorin::applicationIcon());
    QFile skin(QStringLiteral(":/assets/skin.qss"));
    if (skin.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
}

void releaseMemoryAfterFirstPage(BrowserView *view)
{
    QObject::connect(
        view, &QWebEngineView::loadFinished, view,
        [view] { QTimer::singleShot(MemoryAfterFirstPage, view, [] { Platform::releaseFreedMemory(); }); },
        Qt::SingleShotConnection);
}

void releaseMemoryAtTheLatest(QWidget *window)
{
    QTimer::singleShot(MemoryAtTheLatest, window, [] { Platform::releaseFreedMemory(); });
}

} // namespace StartUp
