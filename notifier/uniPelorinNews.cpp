#include "uniPelorinNews.h"

#include "AlertWindow.h"
#include "Logging.h"
#include "MessageDialog.h"
#include "Pictures.h"
#include "PollExchange.h"
#include "PollProcess.h"
#include "RetrySchedule.h"
#include "ServiceUrls.h"
#include "Texts.h"
#include "platform/Platform.h"
#include "platform/StartupShortcut.h"
#include "platform/SystemEvents.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace {

const QString AppTitle = Texts::newsTitle();
constexpr int StampLength = 19; // "2011/07/22 09:00:00"
constexpr int DateLength = 10; // "2011/07/22"

std::chrono::milliseconds g_firstPollInterval {TfrmPelorinNews::FirstPollInterval};
std::chrono::milliseconds g_pollInterval {TfrmPelorinNews::PollInterval};
std::chrono::milliseconds g_pollDeadline {TfrmPelorinNews::PollDeadline};
std::chrono::milliseconds g_pollRetryFirst {TfrmPelorinNews::PollRetryFirst};
std::chrono::milliseconds g_pollGap {TfrmPelorinNews::PollGap};

// How long after the start the memory the start-up freed goes back.
constexpr int StartUpMemoryDelay = 1000; // ms

// Message font of the alert: Tahoma at 12 pixels where it is installed, otherwise the
// nearest sans-serif face (the Japanese text falls back to a face that has it).
QFont alertFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

TfrmPelorinNews::TfrmPelorinNews(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(AppTitle);

    // The menu's items hold the notifier's settings from the start; the menu that lists
    // them is made when first needed (makeMenu()).
    ui.popAutoClose = new QAction(QStringLiteral("自動的にメッセージを閉じる"), this);
    ui.popAutoClose->setObjectName(QStringLiteral("popAutoClose"));
    ui.popAutoClose->setCheckable(true);
    ui.popAutoClose->setChecked(true);
    // Present, checked and stored, but never shown: nothing in the menu reaches it.
    ui.popAutoLaunch = new QAction(QStringLiteral("常駐する"), this);
    ui.popAutoLaunch->setObjectName(QStringLiteral("popAutoLaunch"));
    ui.popAutoLaunch->setCheckable(true);
    ui.popAutoLaunch->setChecked(true);
    ui.popAutoLaunch->setVisible(false);
    ui.N1 = new QAction(this);
    ui.N1->setObjectName(QStringLiteral("N1"));
    ui.N1->setSeparator(true);
    ui.popClose = new QAction(QStringLiteral("終了(&C)"), this);
    ui.popClose->setObjectName(QStringLiteral("popClose"));
    // A checkable item has toggled itself by the time its handler runs.
    connect(ui.popAutoClose, &QAction::triggered, this, &TfrmPelorinNews::popAutoCloseClick);
    connect(ui.popAutoLaunch, &QAction::triggered, this, &TfrmPelorinNews::popAutoLaunchClick);
    connect(ui.popClose, &QAction::triggered, this, &TfrmPelorinNews::popCloseClick);

    ui.TrayIcon1 = new QSystemTrayIcon(this);
    ui.TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    ui.TrayIcon1->setToolTip(AppTitle.left(127));
    connect(ui.TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            TrayIcon1Click();
        else if (reason == QSystemTrayIcon::Context && !ui.pop) {
            // The first right click on an icon of our own window: from now on Qt opens
            // the menu itself.
            makeMenu();
            ui.pop->popup(QCursor::pos());
        }
    });

    ui.Timer1 = new QTimer(this);
    ui.Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(ui.Timer1, &QTimer::timeout, this, &TfrmPelorinNews::Timer1Timer);

    ui.al = new AlertWindow;
    ui.al->setObjectName(QStringLiteral("al"));
    ui.al->setWindowTitle(AppTitle);
    ui.al->setAccessibleName(AppTitle);
    ui.al->setAutoHide(true);
    ui.al->setDisplayTime(10000);
    ui.al->setAlpha(0, 220);
    ui.al->setFade(2, 10);
    ui.al->setPopupSize(QSize(300, 100));
    ui.al->setHover(true);
    ui.al->setCloseButtonHint(Texts::closeButton());
    ui.al->setMessageFont(alertFont());
    ui.al->setMargins(4, 4);
    connect(ui.al, &AlertWindow::anchorClick, this, &TfrmPelorinNews::alAnchorClick);
}

TfrmPelorinNews::~TfrmPelorinNews()
{
    // Its signals go with it, before the form's handlers do.
    m_network.reset();
    m_wakeWatch.reset();
    dropPoll();
    delete ui.al;
}

void TfrmPelorinNews::setPollIntervalsForTesting(std::chrono::milliseconds first, std::chrono::milliseconds next)
{
    g_firstPollInterval = first;
    g_pollInterval = next;
}

void TfrmPelorinNews::setPollDeadlineForTesting(std::chrono::milliseconds deadline)
{
    g_pollDeadline = deadline;
}

void TfrmPelorinNews::setPollRetryForTesting(std::chrono::milliseconds first, std::chrono::milliseconds gap)
{
    g_pollRetryFirst = first;
    g_pollGap = gap;
}

bool TfrmPelorinNews::FormCreate()
{
    // Without a notification area the notifier has nowhere to live.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCWarning(lcNews) << "no notification area: the notifier ends";
        MessageDialog::show(nullptr, MessageDialog::Type::Error, Texts::noTrayIcon());
        return false;
    }

    resize(0, 0); // the form itself is never shown
    FAppPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    pollProgram = FAppPath + Platform::executableName(QStringLiteral("pelorin-news-poll"));
    {
        const SettingsStore store(QString::fromLatin1(SettingsNames::NewsSection));
        ui.popAutoClose->setChecked(store.readBool(SettingsNames::AutoClose, true));
        ui.popAutoLaunch->setChecked(store.readBool(SettingsNames::AutoLaunch, true));
        FLastDateTime
            = store.readString(SettingsNames::LastDateTime, QString::fromLatin1(SettingsNames::DefaultLastDateTime));
    }
    ui.al->setAutoHide(ui.popAutoClose->isChecked());

    ui.TrayIcon1->setIcon(QGuiApplication::windowIcon().isNull() ? Pictures::applicationIcon()
                                                                 : QGuiApplication::windowIcon());
    ui.TrayIcon1->show();
    // A tray that draws the icon itself (its place is not ours to know) lists the menu
    // from the start. Where the icon is a window of our own, which Qt docks in the tray,
    // the menu is made at the first right click: the notifier idles all day, and its
    // menu's code and objects would be kept for a click that may never come.
    if (ui.TrayIcon1->geometry().isEmpty())
        makeMenu();
    // No poll at start: the first comes three minutes later.
    ui.Timer1->start(g_firstPollInterval);
    // After that, the network's return, the machine's waking and a failed poll's retry
    // poll sooner than the next tick.
    m_pollSoon = new QTimer(this);
    m_pollSoon->setSingleShot(true);
    connect(m_pollSoon, &QTimer::timeout, this, &TfrmPelorinNews::pollSoon);
    m_pollRetry = new RetrySchedule(g_pollRetryFirst, g_pollInterval, this);
    connect(m_pollRetry, &RetrySchedule::due, this, &TfrmPelorinNews::pollSoon);
    m_network = SystemEvents::NetworkState::make();
    if (m_network) {
        m_pollRetry->setReachability(m_network.get());
        connect(m_network.get(), &Reachability::reachabilityChanged, this, [this](bool reachable) {
            if (reachable)
                pollSoon();
        });
    }
    m_wakeWatch = SystemEvents::WakeWatch::make();
    if (m_wakeWatch)
        connect(m_wakeWatch.get(), &SystemEvents::WakeWatch::wokeUp, this, &TfrmPelorinNews::pollSoon);
    // What the start-up freed (the settings read, the tray's set-up) goes back to the
    // system once it is done, not kept by the allocator for the day.
    QTimer::singleShot(StartUpMemoryDelay, this, [] { Platform::releaseFreedMemory(); });
    return true;
}

bool TfrmPelorinNews::FormCloseQuery()
{
    SettingsStore store(QString::fromLatin1(SettingsNames::NewsSection));
    store.writeBool(SettingsNames::AutoClose, ui.popAutoClose->isChecked());
    store.writeBool(SettingsNames::AutoLaunch, ui.popAutoLaunch->isChecked());
    store.writeString(SettingsNames::LastDateTime, FLastDateTime);
    // The notifier may be closing with the session: there is no one to ask, so the log
    // says what was lost.
    if (!store.commit())
        qCWarning(lcNews) << "the notifier's settings could not be written to" << store.location();
    return true;
}

void TfrmPelorinNews::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    ui.Timer1->stop();
    if (m_pollRetry)
        m_pollRetry->reset();
    if (m_pollSoon)
        m_pollSoon->stop();
    dropPoll(); // a reply after the close would announce to no one
    ui.al->closeAlert();
    ui.TrayIcon1->hide();
    emit formClosed();
}

void TfrmPelorinNews::Timer1Timer()
{
    // A tick that comes while the previous poll still waits for its reply is skipped:
    // never two polls at once.
    if (ui.pollProcess)
        return;
    ui.Timer1->setInterval(g_pollInterval);
    GetLastUpdateLine();
}

// A poll now, unless one is under way (its outcome decides what follows) or the last began
// less than the gap ago (then at the gap's end). Before the first tick the start's delay
// stands.
void TfrmPelorinNews::pollSoon()
{
    if (m_lastPollStart == 0 || ui.pollProcess)
        return;
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - m_lastPollStart;
    if (since >= 0 && since < g_pollGap.count()) {
        if (!m_pollSoon->isActive())
            m_pollSoon->start(int(g_pollGap.count() - since));
        return;
    }
    m_pollSoon->stop();
    // The regular tick counts from this poll.
    ui.Timer1->start(g_pollInterval);
    GetLastUpdateLine();
}

// The rest of a poll, once the log's last line is read.
void TfrmPelorinNews::lastUpdateLineRead(const QString &line)
{
    const QString stamp = line.left(StampLength);
    // Any other text is news, earlier or later: the stamp is compared, never parsed.
    if (!stamp.isEmpty() && stamp != FLastDateTime) {
        FLastDateTime = stamp; // stored when the form closes
        if (ui.ImageList1.isEmpty()) {
            // The picture is read when the first alert needs it.
            ui.ImageList1 = {Pictures::alertPicture(qApp->devicePixelRatio())};
            ui.al->setImages(ui.ImageList1);
        }
        ui.al->clearMessages();
        ui.al->addMessage(alertMessage(stamp.left(DateLength)));
        ui.al->showAlert();
    }
    emit pollFinished(line);
}

// Title in bold, the date with the news, and the link that starts the client. The wide
// blanks are ideographic spaces (U+3000); the one before the sentence is a plain space.
// The date comes from the service's log, so it goes in as text, never as markup.
QString TfrmPelorinNews::alertMessage(const QString &date)
{
    return QStringLiteral("<b>\u3000FalvanePelorin</b><br><br>\u3000") + date.toHtmlEscaped()
        + QStringLiteral(" 最新のデータに更新されました。<br><br>\u3000<a href=") + QLatin1Char('"') + QLatin1Char('#')
        + QLatin1Char('"') + QStringLiteral(">FalvanePelorinクエンベルキットを起動</a>");
}

bool TfrmPelorinNews::GetLastUpdateLine()
{
    if (ui.pollProcess)
        return false;
    // Only the end of the log is asked for: it grows all day, and its last line is all
    // that counts. The helper reads it, finds its last line and decodes it.
    PollExchange::Request request;
    request.url = ServiceUrls::updateLog();
    request.tailBytes = LogTailBytes;
    request.etag = m_etag;
    request.lastModified = m_lastModified;
    m_lastPollStart = QDateTime::currentMSecsSinceEpoch();
    ui.pollProcess = new PollProcess(pollProgram, request, g_pollDeadline, this);
    connect(ui.pollProcess, &PollProcess::finished, this, [this] {
        const PollExchange::Result result = ui.pollProcess->result();
        // The helper has ended and been reaped; its handle goes too.
        ui.pollProcess->deleteLater();
        ui.pollProcess = nullptr;
        QString line;
        // A poll that failed is tried again sooner than the tick (the network or the
        // server may be back by then); one that read the log waits for the tick.
        if (m_pollRetry) {
            if (result.outcome == PollExchange::Result::Outcome::Failed)
                m_pollRetry->attemptFailed();
            else
                m_pollRetry->reset();
        }
        switch (result.outcome) {
        case PollExchange::Result::Outcome::Read:
            m_etag = result.etag;
            m_lastModified = result.lastModified;
            // A reply without a whole line has been logged by the helper.
            line = result.line.value_or(QString());
            break;
        case PollExchange::Result::Outcome::Unchanged:
            qCDebug(lcNews) << "update log unchanged since the last poll";
            break;
        case PollExchange::Result::Outcome::Failed:
            // Every failure is silent to the user: no line, and the next tick simply asks
            // again. The validators stay those of the last whole reply.
            qCWarning(lcNews).noquote() << "poll of the update log failed:" << result.reason;
            break;
        }
        lastUpdateLineRead(line);
    });
    ui.pollProcess->start();
    return true;
}

void TfrmPelorinNews::dropPoll()
{
    // Deleting the poll ends its helper, and no reply is announced.
    delete ui.pollProcess;
    ui.pollProcess = nullptr;
}

void TfrmPelorinNews::startClient()
{
    const QString file = FAppPath + Platform::executableName(QStringLiteral("Pelorin"));
    if (!QFileInfo::exists(file))
        return;
    // A client already running brings itself forward and lets the new copy end.
    Platform::startProgram(file, FAppPath);
}

void TfrmPelorinNews::makeMenu()
{
    if (ui.pop)
        return;
    ui.pop = new QMenu(this);
    ui.pop->setObjectName(QStringLiteral("pop"));
    ui.pop->addActions({ui.popAutoClose, ui.popAutoLaunch, ui.N1, ui.popClose});
    ui.TrayIcon1->setContextMenu(ui.pop);
}

void TfrmPelorinNews::TrayIcon1Click()
{
    startClient();
}

void TfrmPelorinNews::alAnchorClick(const QString &anchor)
{
    if (anchor == QLatin1String("#"))
        startClient();
    ui.al->closeAlert();
}

void TfrmPelorinNews::popAutoCloseClick()
{
    ui.al->setAutoHide(ui.popAutoClose->isChecked());
}

void TfrmPelorinNews::popAutoLaunchClick()
{
    SetStartupShortcut(ui.popAutoLaunch->isChecked());
}

void TfrmPelorinNews::SetStartupShortcut(bool Enable)
{
    Platform::setStartupShortcut(Enable, AppTitle, QCoreApplication::applicationFilePath());
}

void TfrmPelorinNews::popCloseClick()
{
    close();
}
