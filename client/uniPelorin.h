#pragma once

#include "ServiceUrls.h"
#include "net/AccountProtocol.h"
#include "net/HttpClient.h"
#include "settings/ClientSettings.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class BrowserProfile;
class BrowserView;
class DownloadHandler;
class FindBar;
class ImageButton;
class QAction;
class QLabel;
class QMenu;
class PagePrinter;
class QProgressBar;
class Reachability;
class RetrySchedule;
class SkinFrame;
class SplashScreen;

// The client's main window: a skinned frame around the embedded browser, with the
// banner, the toolbar and the status bar. It owns the member's state for the whole run:
// read from the settings store once at creation, written back once at close.
class TfrmPelorin : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize DesignClientSize {910, 722};

    // The program's icon, in the sizes the desktop takes it in.
    static QIcon applicationIcon();
    // The log-in the start sent ahead (StartUp::begin()): the start-up's log-in takes its
    // answer instead of sending another, when it is for the same member. While that answer
    // is still out, FormCreate() returns and the window shows, saying so in its status bar;
    // the start-up goes on from the event loop once the answer comes.
    void setStartedLogIn(std::unique_ptr<AccountProtocol::StartedLogIn> logIn) { m_startedLogIn = std::move(logIn); }

    explicit TfrmPelorin(QWidget *parent = nullptr);
    ~TfrmPelorin() override;

    // The start-up, up to the log-in's answer when that is still out (see
    // setStartedLogIn()). False when the program is to end at once, having stored
    // nothing: no account after the first-run wizard, or a close asked for before the
    // settings were read.
    bool FormCreate();

    // Asked by the start-up each time a message, the wizard or the log-in has returned:
    // once a close has been asked for (a stop signal, the session's end), the start-up
    // ends there, and the program closes the window, writing what the member has by then.
    void setCloseAsked(std::function<bool()> closeAsked) { m_closeAsked = std::move(closeAsked); }

    // Brings the window forward as it was: a minimized one comes back in the state it had
    // before (maximized stays maximized). A second start asks this.
    void bringForward();

    // Logs the member in, telling the member what went wrong, if anything.
    AccountProtocol::Failure Authenticate(const QString &address, const QString &password);

    // When the start-up's log-in reached no server, the client logs in by itself later: at
    // once when the network comes back, else after LogInRetryFirst, then twice as long
    // each time, at most LogInRetryLongest. Null until then.
    static constexpr std::chrono::seconds LogInRetryFirst {30};
    static constexpr std::chrono::minutes LogInRetryLongest {5};
    const RetrySchedule *logInRetry() const { return m_logInRetry; }
    // Tests put a network of their own in place of the system's (null: the system's again)
    // and shorten the waits; the program itself always uses the system's and the values above.
    static void setReachabilityForTesting(Reachability *reachability);
    static void setLogInRetryForTesting(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // The member's state: what the settings store held, as the wizard and the dialogs
    // have changed it since. setMember replaces it as a whole.
    const MemberSettings &member() const { return m_member; }
    void setMember(const MemberSettings &member) { m_member = member; }
    bool authenticated() const { return FAuthenticated; }
    int point() const { return FPoint; }
    const QString &lastCompletedUrl() const { return LastCompletedUrl; }

    // The window's parts, named as its design names them; tests and the screenshot tool
    // reach them here.
    struct Components
    {
        BrowserView *web = nullptr;
        ImageButton *btnPrev = nullptr;
        ImageButton *btnNext = nullptr;
        ImageButton *btnStop = nullptr;
        ImageButton *btnReload = nullptr;
        ImageButton *btnHome = nullptr;
        ImageButton *btnRace = nullptr;
        ImageButton *btnYoso = nullptr;
        ImageButton *btnTohyo = nullptr;
        ImageButton *btnData = nullptr;
        ImageButton *btnSokuho = nullptr;
        ImageButton *btnOption = nullptr;
        ImageButton *btnHelp = nullptr;
        QLabel *sta0 = nullptr;
        QProgressBar *bar1 = nullptr;
        QLabel *sta1 = nullptr;
        QLabel *sta2 = nullptr;
        QMenu *spSkinPopupMenu1 = nullptr; // help
        QAction *popHelp = nullptr;
        QAction *popAbount = nullptr;
        QAction *popPrint = nullptr;
        QMenu *spSkinPopupMenu2 = nullptr; // voting
        QAction *popTohyoNormal = nullptr;
        QAction *popTohyoWin5 = nullptr;
        SplashScreen *AdvSmoothSplashScreen1 = nullptr;
        SkinFrame *spDynamicSkinForm1 = nullptr;
        FindBar *findBar = nullptr; // under the page, while open
        PagePrinter *printer = nullptr;
        DownloadHandler *downloads = nullptr;
    };
    const Components &components() const { return ui; }

    // Handlers.
    void FormShow();
    // Writes the settings; the main window may always close.
    bool FormCloseQuery();
    void btnHomeClick();
    void btnRaceClick();
    void btnYosoClick();
    void btnDataClick();
    void btnSokuhoClick();
    void btnPrevClick();
    void btnNextClick();
    void btnStopClick();
    void btnReloadClick();
    void btnOptionClick();
    void webNewBeforeNavigate2(const QString &url);
    void webNewDocumentComplete(const QString &url, bool isTop);
    void webNewCommandStateChange(int command, bool enable);
    void webProgressChange(int progress, int progressMax);
    void webStatusTextChange(const QString &text);
    void webRendererLost();
    void popTohyoNormalClick();
    void popTohyoWin5Click();
    void popHelpClick();
    void popAbountClick();
    void popPrintClick();
    void AdvSmoothSplashScreen1Click();
    // Shows the start's splash if its showing was put off (see FormCreate).
    void showDueSplash();

    // The settings' write pass; false (after telling the user) when the store failed.
    bool writeSettings();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildBody();
    QWidget *buildBanner();
    QWidget *buildToolBar();
    QWidget *buildStatusBar();
    void readSettings();
    void applyBounds(const WindowBounds &bounds);
    void fillStatusBar();
    AccountProtocol::Failure logIn(const QString &address, const QString &password);
    void finishStartUpLogIn();
    void openStartPage();
    void tellLogInRefused(const AccountProtocol::Failure &failure);
    void startLogInRetry();
    void retryLogIn();
    void showLogInWait();
    void openMenuAt(QMenu *menu, QWidget *button);
    void openVotingPage(ServiceUrls::VotingPage page);

    Components ui;
    HttpClient httpClient;
    MemberSettings m_member;
    bool FAuthenticated = false;
    int FPoint = 0;
    QString LastCompletedUrl;
    std::function<bool()> m_closeAsked;
    std::unique_ptr<AccountProtocol::StartedLogIn> m_startedLogIn;
    RetrySchedule *m_logInRetry = nullptr;
    std::unique_ptr<Reachability> m_reachability; // the system's, once a retry needs it
};
