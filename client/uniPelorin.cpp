#include "uniPelorin.h"

#include "Application.h"
#include "BrowserProfile.h"
#include "BrowserView.h"
#include "ButtonShortcut.h"
#include "Closing.h"
#include "CredentialPages.h"
#include "DownloadHandler.h"
#include "FindBar.h"
#include "FramePacer.h"
#include "ImageButton.h"
#include "InputGuard.h"
#include "Logging.h"
#include "MessageDialog.h"
#include "Origins.h"
#include "PagePrinter.h"
#include "PageZoom.h"
#include "PopupWindow.h"
#include "RetrySchedule.h"
#include "SkinFrame.h"
#include "SplashScreen.h"
#include "StartUp.h"
#include "SvgPictures.h"
#include "SystemReachability.h"
#include "Texts.h"
#include "WindowPlacement.h"
#include "net/AccountProtocol.h"
#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"
#include "uniOption.h"
#include "uniStart.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineProfile>

#include <memory>

namespace {

const QString ScriptMarker = QStringLiteral("OnGoPatMaker()");

// The sizes the program's icon is handed to the desktop in, the sizes Qt would draw a
// scalable icon in for a window of the X desktop, and the title bar's size besides.
constexpr int ApplicationIconSizes[] = {16, 24, 32, 48, 64, 128};
const char ApplicationIconFile[] = ":/assets/app-icon.svg";

Reachability *g_testReachability = nullptr;
std::chrono::milliseconds g_logInRetryFirst {TfrmPelorin::LogInRetryFirst};
std::chrono::milliseconds g_logInRetryLongest {TfrmPelorin::LogInRetryLongest};

// A status-bar panel: plain text, read out by assistive technology as it changes. Its
// text is its name (an accessible name of its own would hide the text), what it shows is
// its description. No text interaction: a label with one repaints whenever the window
// gains or loses the focus, a drawing of the whole window for nothing while a page loads.
QLabel *statusPanel(QWidget *parent, const char *objectName, int width, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    // Pages and downloads put their own words here (a status text, a file's name): shown
    // as the characters they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(width);
    label->setAccessibleDescription(name);
    return label;
}

} // namespace

QIcon TfrmPelorin::applicationIcon()
{
    // Each window hands its icon to the desktop in every size it has; the build renders
    // them all.
    QIcon icon;
    for (int size : ApplicationIconSizes)
        icon.addPixmap(
            SvgPictures::pixmap(QLatin1String(ApplicationIconFile), QSize(size, size), qApp->devicePixelRatio()));
    return icon;
}

TfrmPelorin::TfrmPelorin(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmPelorin"));
    httpClient.setWaitGuard(&InputGuard::hold); // no input while a request waits
    setWindowTitle(Texts::productTitle());
    setWindowIcon(applicationIcon());
    ui.spDynamicSkinForm1 = SkinFrame::install(this, buildBody(), SkinFrame::Minimize | SkinFrame::Maximize);
    // A stored size narrower than the toolbar is the member's choice and comes back as it
    // was stored: the layout does not impose its minimum on the window.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    resize(DesignClientSize + QSize(2, 2 + ui.spDynamicSkinForm1->height()));
}

TfrmPelorin::~TfrmPelorin() = default;

QWidget *TfrmPelorin::buildBody()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("body"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildBanner());
    QWidget *toolBar = buildToolBar();
    layout->addWidget(toolBar);

    ui.web = new BrowserView(body);
    ui.web->setObjectName(QStringLiteral("web")); // its right-click filter is in force from here on
    layout->addWidget(ui.web, 1);
    ui.findBar = new FindBar(ui.web, body);
    layout->addWidget(ui.findBar);
    PageZoom::session().attach(ui.web);
    connect(ui.web, &BrowserView::beforeNavigate, this,
            guarded([this](const QString &url) { webNewBeforeNavigate2(url); }));
    connect(ui.web, &BrowserView::documentComplete, this,
            guarded([this](const QString &url, bool isTop) { webNewDocumentComplete(url, isTop); }));
    connect(ui.web, &BrowserView::commandStateChange, this,
            guarded([this](int command, bool enable) { webNewCommandStateChange(command, enable); }));
    connect(ui.web, &BrowserView::progressChange, this,
            guarded([this](int progress, int progressMax) { webProgressChange(progress, progressMax); }));
    connect(ui.web, &BrowserView::statusTextChange, this,
            guarded([this](const QString &text) { webStatusTextChange(text); }));
    connect(ui.web, &BrowserView::rendererLost, this, guarded([this] { webRendererLost(); }));
    connect(ui.web, &BrowserView::reloadRequested, this, guarded([this] { btnReloadClick(); }));
    // The windows its pages open are popup windows, which go with this one.
    PopupWindow::openWindowsOf(ui.web, this);
    // The gauge, buttons and status panels a load changes are drawn with the page's frames.
    new FramePacer(this, ui.web);
    // The keyboard is the page's from the moment the window shows, as after every document
    // (webNewDocumentComplete): the arrow keys scroll the home page as it arrives, and the
    // toolbar's first button does not take the focus, and its frame, only to lose it.
    ui.web->setFocus(Qt::OtherFocusReason);

    layout->addWidget(buildStatusBar());
    ui.printer = new PagePrinter(ui.web, ui.sta0);
    ui.downloads = new DownloadHandler(this, ui.bar1, ui.sta0);
    ui.downloads->watch(ui.web->page()->profile());
    // The page that offered the file is still on show: its buttons go back to how its
    // load left them, or F5 would stay off after every download.
    connect(ui.downloads, &DownloadHandler::downloadOffered, this, [this](QWebEnginePage *page) {
        if (page == ui.web->page() && ui.web->hasDocument()) {
            ui.btnStop->setEnabled(false);
            ui.btnReload->setEnabled(true);
        }
    });

    // The keys a browser's users reach for, each doing what its toolbar button does.
    // Reload and stop keys are in force only while their buttons are: F5 during a load
    // leaves that load alone, and Esc reaches the page when nothing is loading.
    new ButtonShortcut({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}, ui.btnReload, this);
    new ButtonShortcut({QKeySequence(Qt::Key_Escape)}, ui.btnStop, this);
    auto key = [this](QKeySequence sequence, auto handler) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, guarded(handler));
    };
    key(QKeySequence(Qt::ALT | Qt::Key_Left), [this] {
        if (ui.btnPrev->isEnabled())
            btnPrevClick();
    });
    key(QKeySequence(Qt::ALT | Qt::Key_Right), [this] {
        if (ui.btnNext->isEnabled())
            btnNextClick();
    });
    key(QKeySequence(Qt::ALT | Qt::Key_Home), [this] { btnHomeClick(); });
    return body;
}

QWidget *TfrmPelorin::buildBanner()
{
    auto *Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAttribute(Qt::WA_StyledBackground);
    Panel2->setFixedHeight(64);
    auto *layout = new QHBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto picture = [Panel2](const char *file, QSize size, const QString &name) {
        auto *label = new QLabel(Panel2);
        label->setFixedSize(size);
        label->setAccessibleName(name);
        label->setPixmap(
            SvgPictures::pixmap(QStringLiteral(":/assets/") + QLatin1String(file), size, qApp->devicePixelRatio()));
        return label;
    };
    layout->addWidget(picture("banner-left.svg", QSize(400, 64), Texts::productTitle()));
    // The right picture keeps to the right edge and gives way (cut at its left) when the
    // window is narrower than both; the banner's colour fills what lies between.
    QLabel *right = picture("banner-right.svg", QSize(512, 64), QStringLiteral("バナー"));
    right->setMinimumWidth(0);
    right->setMaximumWidth(QWIDGETSIZE_MAX);
    right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(right, 1);
    return Panel2;
}

QWidget *TfrmPelorin::buildToolBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("spSkinToolBar1"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(44);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *Panel1 = new QLabel(bar);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedSize(147, 44);
    Panel1->setPixmap(
        SvgPictures::pixmap(QStringLiteral(":/assets/toolbar-panel.svg"), QSize(147, 44), qApp->devicePixelRatio()));
    auto navButton = [Panel1](const char *base, int left, const QString &name) {
        auto *button = new ImageButton(QStringLiteral("nav-") + QLatin1String(base), QSize(31, 31), name, Panel1);
        button->move(left, 6);
        return button;
    };
    ui.btnPrev = navButton("back", 3, QStringLiteral("戻る"));
    ui.btnNext = navButton("forward", 38, QStringLiteral("進む"));
    ui.btnStop = navButton("stop", 74, QStringLiteral("中止"));
    ui.btnReload = navButton("reload", 110, QStringLiteral("再読み込み"));
    ui.btnPrev->setEnabled(false);
    ui.btnNext->setEnabled(false);
    layout->addWidget(Panel1);

    auto pageButton = [bar, layout](const char *base, const QString &name) {
        auto *button = new ImageButton(QStringLiteral("btn-") + QLatin1String(base), QSize(92, 44), name, bar, true);
        layout->addWidget(button);
        return button;
    };
    ui.btnHome = pageButton("home", QStringLiteral("ホーム"));
    ui.btnRace = pageButton("race", QStringLiteral("レース"));
    ui.btnYoso = pageButton("yoso", QStringLiteral("予想"));
    ui.btnTohyo = pageButton("tohyo", QStringLiteral("投票"));
    ui.btnData = pageButton("data", QStringLiteral("データ"));
    ui.btnSokuho = pageButton("sokuho", QStringLiteral("速報"));
    ui.btnOption = pageButton("option", QStringLiteral("登録情報"));
    ui.btnHelp = pageButton("help", QStringLiteral("ヘルプ"));
    layout->addStretch(1);

    connect(ui.btnPrev, &QAbstractButton::clicked, this, guarded([this] { btnPrevClick(); }));
    connect(ui.btnNext, &QAbstractButton::clicked, this, guarded([this] { btnNextClick(); }));
    connect(ui.btnStop, &QAbstractButton::clicked, this, guarded([this] { btnStopClick(); }));
    connect(ui.btnReload, &QAbstractButton::clicked, this, guarded([this] { btnReloadClick(); }));
    connect(ui.btnHome, &QAbstractButton::clicked, this, guarded([this] { btnHomeClick(); }));
    connect(ui.btnRace, &QAbstractButton::clicked, this, guarded([this] { btnRaceClick(); }));
    connect(ui.btnYoso, &QAbstractButton::clicked, this, guarded([this] { btnYosoClick(); }));
    connect(ui.btnData, &QAbstractButton::clicked, this, guarded([this] { btnDataClick(); }));
    connect(ui.btnSokuho, &QAbstractButton::clicked, this, guarded([this] { btnSokuhoClick(); }));
    connect(ui.btnOption, &QAbstractButton::clicked, this, guarded([this] { btnOptionClick(); }));

    // The two menu buttons open their menus on the press itself, at the button.
    ui.spSkinPopupMenu2 = new QMenu(this);
    ui.spSkinPopupMenu2->setObjectName(QStringLiteral("spSkinPopupMenu2"));
    ui.popTohyoNormal = ui.spSkinPopupMenu2->addAction(SvgPictures::icon(QStringLiteral(":/assets/menu-vote.svg")),
                                                       QStringLiteral("通常投票"));
    ui.popTohyoWin5 = ui.spSkinPopupMenu2->addAction(SvgPictures::icon(QStringLiteral(":/assets/menu-win5.svg")),
                                                     QStringLiteral("WIN5投票"));
    connect(ui.popTohyoNormal, &QAction::triggered, this, guarded([this] { popTohyoNormalClick(); }));
    connect(ui.popTohyoWin5, &QAction::triggered, this, guarded([this] { popTohyoWin5Click(); }));
    ui.spSkinPopupMenu1 = new QMenu(this);
    ui.spSkinPopupMenu1->setObjectName(QStringLiteral("spSkinPopupMenu1"));
    ui.popHelp = ui.spSkinPopupMenu1->addAction(SvgPictures::icon(QStringLiteral(":/assets/menu-help.svg")),
                                                QStringLiteral("ヘルプを表示"));
    ui.popAbount = ui.spSkinPopupMenu1->addAction(QStringLiteral("バージョン情報"));
    connect(ui.popHelp, &QAction::triggered, this, guarded([this] { popHelpClick(); }));
    ui.spSkinPopupMenu1->addSeparator();
    ui.popPrint = ui.spSkinPopupMenu1->addAction(QStringLiteral("印刷...\tCtrl+P"));
    connect(ui.popAbount, &QAction::triggered, this, guarded([this] { popAbountClick(); }));
    connect(ui.popPrint, &QAction::triggered, this, guarded([this] { popPrintClick(); }));
    connect(ui.btnTohyo, &QAbstractButton::pressed, this, [this] { openMenuAt(ui.spSkinPopupMenu2, ui.btnTohyo); });
    connect(ui.btnHelp, &QAbstractButton::pressed, this, [this] { openMenuAt(ui.spSkinPopupMenu1, ui.btnHelp); });
    return bar;
}

QWidget *TfrmPelorin::buildStatusBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("spSkinStatusBar1"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(21);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    ui.sta0 = statusPanel(bar, "sta0", 289, QStringLiteral("ステータス"));
    ui.bar1 = new QProgressBar(bar);
    ui.bar1->setObjectName(QStringLiteral("bar1"));
    ui.bar1->setFixedWidth(120);
    ui.bar1->setRange(0, 100);
    ui.bar1->setValue(0);
    ui.bar1->setTextVisible(false);
    ui.bar1->setAccessibleName(QStringLiteral("読み込みの進み具合"));
    ui.sta1 = statusPanel(bar, "sta1", 200, QStringLiteral("ID"));
    ui.sta2 = statusPanel(bar, "sta2", 120, QStringLiteral("所有ポイント"));
    layout->addWidget(ui.sta0);
    layout->addWidget(ui.bar1);
    layout->addWidget(ui.sta1);
    layout->addWidget(ui.sta2);
    layout->addStretch(1);
    return bar;
}

void TfrmPelorin::openMenuAt(QMenu *menu, QWidget *button)
{
    auto *imageButton = qobject_cast<QAbstractButton *>(button);
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    if (imageButton)
        imageButton->setDown(false);
}

bool TfrmPelorin::FormCreate()
{
    try {
        // The right-click filter is in force since the browser was made.
        const QString version = GetVersionValue(TVersionKey::FileVersion).trimmed();

        // The splash stays until this window shows or the user clicks it.
        ui.AdvSmoothSplashScreen1 = new SplashScreen(this);
        ui.AdvSmoothSplashScreen1->setAttribute(Qt::WA_QuitOnClose, false);
        ui.AdvSmoothSplashScreen1->setVersionText(QStringLiteral("Version ") + version);
        connect(ui.AdvSmoothSplashScreen1, &SplashScreen::clicked, this, [this] { AdvSmoothSplashScreen1Click(); });
        ui.AdvSmoothSplashScreen1->closeWhenShown(this);
        // The splash is on screen while the member waits or is told something. When the
        // log-in sent ahead is answered already, nothing is waited for: the page is asked
        // for first and the splash follows at once, so that the engine begins the page
        // before the splash's window is made.
        if (m_startedLogIn && m_startedLogIn->isAnswered())
            ui.AdvSmoothSplashScreen1->holdBack();
        else
            ui.AdvSmoothSplashScreen1->showSplash();

        FAuthenticated = false;
        FPoint = 0;

        // The service's pages may keep files here; a member is told when it cannot be made.
        const QString dataFolder
            = QDir(Platform::applicationDataFolder()).filePath(QStringLiteral("Pelorin Quenvel Kit"));
        if (!QDir().mkpath(dataFolder)) {
            qCWarning(lcClient) << "the data folder could not be made:" << dataFolder;
            showDueSplash();
            MessageDialog::show(nullptr, MessageDialog::Type::Error, Texts::dataFolderFailed());
        }
        // Asked to close while the message was shown: nothing has been read, nothing to store.
        if (m_closeAsked && m_closeAsked())
            return false;

        readSettings();

        // No account yet: the first-run wizard asks for one.
        if (!m_member.hasAccount()) {
            ui.AdvSmoothSplashScreen1->dropIfDue(); // the wizard takes its place
            ui.AdvSmoothSplashScreen1->hideSplash();
            TfrmStart wizard;
            frmStart = &wizard;
            wizard.exec();
            if (wizard.hasAccount()) {
                m_member.userName = wizard.userName();
                m_member.pass = wizard.password();
            }
        }

        // Without an account the program ends, having stored nothing.
        if (!m_member.hasAccount())
            return false;
        // Asked to close while the wizard was open: the account it took is written.
        if (m_closeAsked && m_closeAsked())
            return true;
        StartUp::releaseMemoryAfterFirstPage(ui.web);
        if (m_startedLogIn && m_startedLogIn->isFor(m_member.userName, m_member.pass)
            && !m_startedLogIn->isAnswered()) {
            // The answer is still out: the window shows meanwhile, saying so in its status
            // bar, and the start-up goes on from the event loop once it comes. The web
            // engine gets its first show over with while the account server answers.
            ui.sta0->setText(Texts::loggingIn());
            const auto answered = [this] {
                if (m_startedLogIn) // taken once, should the answer be told twice
                    finishStartUpLogIn();
            };
            m_startedLogIn->whenAnswered(this, guarded(answered));
            return true;
        }
        finishStartUpLogIn();
    } catch (const AppError &error) {
        // A step that fails ends the start-up there; the window opens as far as it got.
        showDueSplash();
        Application::showError(error.message());
    }
    return true;
}

// The start-up's log-in and what follows its answer: the home page once the account is
// accepted, a retry of its own when no server answered, the member told otherwise.
void TfrmPelorin::finishStartUpLogIn()
{
    const AccountProtocol::Failure failure = Authenticate(m_member.userName, m_member.pass);
    if ((m_closeAsked && m_closeAsked()) || Closing::isUnderWay())
        return;
    if (FAuthenticated) {
        fillStatusBar();
        openStartPage();
        showDueSplash();
    } else if (failure.serverUnreachable) {
        // Nobody said no: nothing answered. The site hears nothing until a later log-in
        // is accepted, which the client tries by itself.
        ui.web->Navigate(QStringLiteral("about:blank"));
        startLogInRetry();
    } else {
        showDueSplash();
        tellLogInRefused(failure);
        ui.web->Navigate(QStringLiteral("about:blank"));
    }
}

void TfrmPelorin::openStartPage()
{
    ui.web->Navigate(
        ServiceUrls::startPage(m_member.userName, m_member.pass, GetVersionValue(TVersionKey::FileVersion).trimmed()));
}

void TfrmPelorin::tellLogInRefused(const AccountProtocol::Failure &failure)
{
    // A certificate that did not check out has been told: nothing was sent, so nobody
    // refused the account.
    if (failure.kind != AccountProtocol::Failure::Kind::Certificate)
        MessageDialog::show(this, MessageDialog::Type::Error, Texts::accountRefused(m_member.userName));
}

void TfrmPelorin::fillStatusBar()
{
    ui.sta1->setText(QStringLiteral("ID: ") + m_member.userName);
    ui.sta2->setText(QStringLiteral("所有ポイント: ") + QString::number(FPoint) + QStringLiteral("P"));
}

void TfrmPelorin::readSettings()
{
    const ClientSettings settings
        = ClientSettings::load(SettingsStore(QString::fromLatin1(SettingsNames::ClientSection)));
    applyBounds(settings.bounds);
    m_member = settings.member;
}

void TfrmPelorin::applyBounds(const WindowBounds &bounds)
{
    QList<QRect> available;
    for (const QScreen *screen : QGuiApplication::screens())
        available << screen->availableGeometry();
    const QRect placed
        = WindowPlacement::place(bounds, size(), QSize(SettingsNames::DefaultWidth, SettingsNames::DefaultHeight),
                                 QGuiApplication::primaryScreen()->geometry(), available);
    if (bounds.width != placed.width() || bounds.height != placed.height())
        qCWarning(lcClient) << "the stored window bounds fit no screen; opening at the default size";
    move(placed.topLeft());
    resize(placed.size());
}

bool TfrmPelorin::writeSettings()
{
    ClientSettings settings;
    const QRect frame = frameGeometry();
    settings.bounds = {frame.top(), frame.left(), frame.width(), frame.height()};
    settings.member = m_member;
    SettingsStore store(QString::fromLatin1(SettingsNames::ClientSection));
    settings.save(store);
    if (store.commit())
        return true;
    qCWarning(lcSettings) << "the client's settings could not be written to" << store.location();
    MessageDialog::show(this, MessageDialog::Type::Error, Texts::settingsNotSaved(store.location()));
    return false;
}

AccountProtocol::Failure TfrmPelorin::Authenticate(const QString &address, const QString &password)
{
    const AccountProtocol::Failure failure = logIn(address, password);
    if (failure.isFailure()) {
        showDueSplash();
        MessageDialog::show(this, MessageDialog::Type::Error,
                            failure.serverUnreachable ? Texts::accountServerUnreachable()
                                                      : Texts::accountFailure(failure));
    }
    return failure;
}

// The log-in itself, telling nobody but the status bar.
AccountProtocol::Failure TfrmPelorin::logIn(const QString &address, const QString &password)
{
    ui.sta0->setText(Texts::loggingIn());
    AccountProtocol::AuthState state {FAuthenticated, FPoint, {}};
    const AccountProtocol::Failure failure = AccountProtocol::authenticate(
        httpClient, address, password, state, AccountProtocol::AuthReader::AccountAndPoints, m_startedLogIn.get());
    m_startedLogIn.reset(); // only the start-up's log-in was sent ahead
    FAuthenticated = state.authenticated;
    FPoint = state.point;
    ui.sta0->clear();
    return failure;
}

void TfrmPelorin::setReachabilityForTesting(Reachability *reachability)
{
    g_testReachability = reachability;
}

void TfrmPelorin::setLogInRetryForTesting(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    g_logInRetryFirst = first;
    g_logInRetryLongest = longest;
}

void TfrmPelorin::startLogInRetry()
{
    if (!m_logInRetry) {
        m_logInRetry = new RetrySchedule(g_logInRetryFirst, g_logInRetryLongest, this);
        if (g_testReachability) {
            m_logInRetry->setReachability(g_testReachability);
        } else {
            m_reachability = SystemReachability::make();
            m_logInRetry->setReachability(m_reachability.get());
        }
        // A log-in waits in a loop of its own: not inside a dialog's, a menu's or another
        // request's wait, which would go on only after it.
        m_logInRetry->setHold([] {
            return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr
                || HttpClient::requestInProgress();
        });
        connect(m_logInRetry, &RetrySchedule::due, this, guarded([this] { retryLogIn(); }));
        connect(m_logInRetry, &RetrySchedule::waitChanged, this, [this] { showLogInWait(); });
    }
    m_logInRetry->attemptFailed();
}

void TfrmPelorin::retryLogIn()
{
    if (FAuthenticated) {
        m_logInRetry->reset();
        return;
    }
    const AccountProtocol::Failure failure = logIn(m_member.userName, m_member.pass);
    if (Closing::isUnderWay())
        return;
    if (FAuthenticated) {
        m_logInRetry->reset();
        qCInfo(lcClient) << "logged in once the account server could be reached again";
        fillStatusBar();
        openStartPage();
        return;
    }
    if (failure.serverUnreachable) {
        // The member has been told once; every further try is the log's.
        qCInfo(lcClient) << "the log-in reached no server again; next try after" << m_logInRetry->nextInterval().count()
                         << "ms or when the network is back";
        m_logInRetry->attemptFailed();
        return;
    }
    // The server has answered at last, and not with yes: the member is told as at the start.
    m_logInRetry->reset();
    if (failure.isFailure())
        MessageDialog::show(this, MessageDialog::Type::Error, Texts::accountFailure(failure));
    tellLogInRefused(failure);
}

void TfrmPelorin::showLogInWait()
{
    switch (m_logInRetry->wait()) {
    case RetrySchedule::Wait::None:
        break; // a log-in is out and says so, or it has ended
    case RetrySchedule::Wait::Network:
        ui.sta0->setText(Texts::waitingForNetwork());
        break;
    case RetrySchedule::Wait::Timer:
        ui.sta0->setText(Texts::logInRetryIn(int((m_logInRetry->remainingTime().count() + 999) / 1000)));
        break;
    }
}

void TfrmPelorin::showDueSplash()
{
    if (ui.AdvSmoothSplashScreen1) // made by FormCreate; a log-in before it has none
        ui.AdvSmoothSplashScreen1->showIfDue();
}

void TfrmPelorin::bringForward()
{
    qCDebug(lcClient) << "brought forward at a later start's request";
    // Only the minimized flag goes: a window that was maximized before comes back so.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmPelorin::FormShow()
{
    raise();
    activateWindow();
}

void TfrmPelorin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool TfrmPelorin::FormCloseQuery()
{
    // A failed write has told the member; closing goes on, as leaving the window open
    // would not make the store writable.
    writeSettings();
    return true;
}

void TfrmPelorin::closeEvent(QCloseEvent *event)
{
    if (m_logInRetry)
        m_logInRetry->reset(); // no log-in into a closing window
    m_startedLogIn.reset(); // nor the start-up's: an answer still out is cut short
    FormCloseQuery();
    if (ui.AdvSmoothSplashScreen1)
        ui.AdvSmoothSplashScreen1->hide();
    event->accept();
}

// ---- Toolbar -------------------------------------------------------------------

void TfrmPelorin::btnHomeClick()
{
    ui.web->Navigate(ServiceUrls::home());
}

void TfrmPelorin::btnRaceClick()
{
    ui.web->Navigate(ServiceUrls::races());
}

void TfrmPelorin::btnYosoClick()
{
    ui.web->Navigate(ServiceUrls::predictions());
}

void TfrmPelorin::btnDataClick()
{
    ui.web->Navigate(ServiceUrls::dataSearch());
}

void TfrmPelorin::btnSokuhoClick()
{
    Platform::openUrlOutside(QUrl(ServiceUrls::flashResults()));
}

void TfrmPelorin::btnPrevClick()
{
    ui.web->GoBack();
}

void TfrmPelorin::btnNextClick()
{
    ui.web->GoForward();
}

void TfrmPelorin::btnStopClick()
{
    ui.web->Stop();
}

void TfrmPelorin::btnReloadClick()
{
    try {
        ui.web->Navigate(LastCompletedUrl);
    } catch (...) {
        // Reloading is best effort: nothing to say when there is nothing to reload.
    }
}

void TfrmPelorin::btnOptionClick()
{
    TfrmOption dialog(m_member);
    dialog.move(x() + width() / 2 - dialog.width() / 2, y() + height() / 2 - dialog.height() / 2);
    const bool saved = dialog.exec() == QDialog::Accepted;
    if (saved) {
        const bool accountChanged = dialog.accountAccepted();
        m_member = dialog.settings();
        if (accountChanged) {
            // The server has taken the account and its page opens: a log-in still waited
            // for would only open the start page over it.
            if (m_logInRetry)
                m_logInRetry->reset();
            ui.web->Navigate(ServiceUrls::homeForMember(m_member.userName, m_member.pass));
        }
    }
    // A password the server has taken is the account's password now, however the dialog
    // was left: the old one no longer logs in.
    if (!dialog.acceptedPassword().isEmpty())
        m_member.pass = dialog.acceptedPassword();
    // The page on show is loaded again, filled with the set now in use.
    if (saved && dialog.FChanged)
        btnReloadClick();
}

// ---- Voting launcher and help menu ----------------------------------------------

void TfrmPelorin::openVotingPage(ServiceUrls::VotingPage page)
{
    const CredentialSet &set = m_member.activeSet();
    if (!set.isComplete()) {
        MessageDialog::show(this, MessageDialog::Type::Information, Texts::votingSetIncomplete());
        return;
    }
    Platform::openUrlOutside(QUrl(ServiceUrls::voting(page, set)));
}

void TfrmPelorin::popTohyoNormalClick()
{
    openVotingPage(ServiceUrls::VotingPage::Normal);
}

void TfrmPelorin::popTohyoWin5Click()
{
    openVotingPage(ServiceUrls::VotingPage::Win5);
}

void TfrmPelorin::popHelpClick()
{
    Platform::openUrlOutside(QUrl(ServiceUrls::help()));
}

void TfrmPelorin::popPrintClick()
{
    ui.printer->printWithDialog();
}

void TfrmPelorin::popAbountClick()
{
    if (!ui.AdvSmoothSplashScreen1)
        return;
    ui.AdvSmoothSplashScreen1->closeWhenShown(this);
    ui.AdvSmoothSplashScreen1->showSplash();
}

void TfrmPelorin::AdvSmoothSplashScreen1Click()
{
    ui.AdvSmoothSplashScreen1->hideSplash();
}

void TfrmPelorin::webNewCommandStateChange(int command, bool enable)
{
    if (command == BrowserView::CommandForward)
        ui.btnNext->setEnabled(enable);
    else if (command == BrowserView::CommandBack)
        ui.btnPrev->setEnabled(enable);
}

void TfrmPelorin::webProgressChange(int progress, int progressMax)
{
    if (progress > 0) {
        ui.bar1->setMaximum(progressMax);
        ui.bar1->setValue(progress);
    } else {
        ui.bar1->setValue(0);
    }
    // The bar repaints itself as its value changes; a second paint at once on top of that
    // cost a composition of the whole window for every step of every load.
}

void TfrmPelorin::webStatusTextChange(const QString &text)
{
    // While a log-in waits to be tried again, the page is blank and the panel says what
    // the client waits for.
    if (m_logInRetry && m_logInRetry->wait() != RetrySchedule::Wait::None)
        return;
    ui.sta0->setText(text);
}

// ---- Page handling --------------------------------------------------------------

void TfrmPelorin::webNewBeforeNavigate2(const QString &url)
{
    const bool pageScript = url.contains(ScriptMarker);
    ui.btnStop->setEnabled(!pageScript);
    ui.btnReload->setEnabled(pageScript);
}

void TfrmPelorin::webNewDocumentComplete(const QString &url, bool isTop)
{
    LastCompletedUrl = url;
    // The document is taken by who it is: the address it was loaded at, which its own new
    // hash or history.replaceState does not change, and the id it was given, so that no
    // other document, even at the same address, is filled. Only the fill needs an HTML
    // document; the buttons and the focus follow every document (a text, an image).
    if (isTop && ui.web->isHtmlDocument() && isCredentialPage(QUrl(ui.web->documentUrl()), Origins::get().site)) {
        ui.web->fillHiddenInputs(ui.web->documentId(), credentialFields(m_member.activeSet()));
    }
    ui.btnStop->setEnabled(false);
    ui.btnReload->setEnabled(true);
    ui.web->focusPage();
}

void TfrmPelorin::webRendererLost()
{
    // Nothing is loading any more; the page can be asked for again.
    ui.btnStop->setEnabled(false);
    ui.btnReload->setEnabled(true);
}
