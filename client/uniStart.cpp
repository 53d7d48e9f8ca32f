/*
 * Runs the first-run wizard as a dialog of three pages: a question whether the member already has
 * a registered address, an account page that either signs up a new address or signs in with
 * address and password, and a done page that shows what was entered. Back and Next both go through
 * btnNextClick, which moves the page counter FPage one step and then acts on the new value; a step
 * that fails sets FPage back, so the same page stays. Sign-up, reminder and sign-in go through
 * AccountProtocol on the dialog's own HttpClient and report trouble in message dialogs or the
 * page's status line. Next on the done page keeps the address and password and closes the dialog,
 * and any close asks the user first unless hasAccount() holds.
 */
#include "uniStart.h"

#include "Application.h"
#include "Cp932.h"
#include "FormShell.h"
#include "LatinEdit.h"
#include "MessageDialog.h"
#include "Texts.h"
#include "net/AccountProtocol.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

// Global handle to the wizard; the destructor clears it only while it still points at the instance
// being destroyed.
TfrmStart *frmStart = nullptr;

namespace {

// Builds a word-wrapping label for texts that can run longer than one line of the page.
QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfrmStart::TfrmStart(QWidget *parent)
    : QDialog(parent)
{
    // FormShell::open returns the client area to fill; the constructor pairs it with
    // FormShell::close once every part is in place.
    QWidget *client
        = FormShell::open(this, QStringLiteral("TfrmStart"), Texts::wizardTitle(), DesignClientSize, httpClient);
    auto *clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 10);
    clientLayout->setSpacing(0);

    clientLayout->addWidget(
        FormShell::titleBanner(client, QStringLiteral(":/assets/wizard-title.svg"), 50, QStringLiteral("初期設定")));

    auto *pages = new QWidget(client);
    auto *pagesLayout = new QVBoxLayout(pages);
    pagesLayout->setContentsMargins(24, 16, 24, 8);

    // Question page.
    ui.Panel1 = new QWidget(pages);
    auto *p1 = new QVBoxLayout(ui.Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    ui.Label1 = new QLabel(QStringLiteral("FalvanePelorinクエンベルキットの初期設定を開始します"), ui.Panel1);
    ui.Label1->setProperty("role", QStringLiteral("heading"));
    ui.Label2 = wrappedLabel(QStringLiteral("FalvanePelorinに登録済みのメールアドレスはありますか？"), ui.Panel1);
    ui.rad1_yes = new QRadioButton(QStringLiteral("はい。以前にFalvanePelorinに登録したメールアドレスを持っています"),
                                   ui.Panel1);
    ui.rad1_no = new QRadioButton(QStringLiteral("いいえ。今回はじめてFalvanePelorinを利用します"), ui.Panel1);
    // "No" is preselected, so Next from the question page leads to sign-up unless the member picks
    // "yes".
    ui.rad1_no->setChecked(true);
    p1->addWidget(ui.Label1);
    p1->addSpacing(12);
    p1->addWidget(ui.Label2);
    p1->addSpacing(8);
    p1->addWidget(ui.rad1_yes);
    p1->addWidget(ui.rad1_no);
    p1->addStretch(1);

    // Account page.
    ui.Panel2 = new QWidget(pages);
    auto *p2 = new QVBoxLayout(ui.Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    // Left empty here; entering the account page sets its text for sign-up or for sign-in.
    ui.lbl2 = wrappedLabel(QString(), ui.Panel2);
    p2->addWidget(ui.lbl2);
    p2->addSpacing(10);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    ui.lblMail = new QLabel(QStringLiteral("メールアドレス："), ui.Panel2);
    ui.txtMail = makeLatinEdit(ui.Panel2, QStringLiteral("メールアドレス"));
    ui.lblMail->setBuddy(ui.txtMail);
    ui.lblPass = new QLabel(QStringLiteral("パスワード："), ui.Panel2);
    ui.txtPass = makeLatinEdit(ui.Panel2, QStringLiteral("パスワード"));
    ui.lblPass->setBuddy(ui.txtPass);
    ui.chkOshirase = new QCheckBox(QStringLiteral("Falvaneからお知らせを受け取る"), ui.Panel2);
    ui.chkOshirase->setChecked(true);
    // Hidden until the account page is entered for a new account.
    ui.chkOshirase->hide();
    // The link's target is not used; only linkActivated matters, which sends a password reminder
    // for the typed address.
    ui.lblReissue = new QLabel(QStringLiteral("<a href=\"#\">パスワードの再発行</a>"), ui.Panel2);
    ui.lblReissue->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    ui.lblReissue->setAccessibleName(QStringLiteral("パスワードの再発行"));
    connect(ui.lblReissue, &QLabel::linkActivated, this, guarded([this] { lblReissueClick(); }));
    grid->addWidget(ui.lblMail, 0, 0);
    grid->addWidget(ui.txtMail, 0, 1, 1, 2);
    grid->addWidget(ui.lblPass, 1, 0);
    grid->addWidget(ui.txtPass, 1, 1);
    // The notices check box shares the password's cell; the account page shows one of the two at a
    // time, the check box for sign-up and the password for sign-in.
    grid->addWidget(ui.chkOshirase, 1, 1);
    grid->addWidget(ui.lblReissue, 1, 2);
    grid->setColumnStretch(1, 1);
    p2->addLayout(grid);
    p2->addSpacing(10);
    ui.lblMailAlert = wrappedLabel(QStringLiteral("すぐにこのアドレス宛へパスワードが発行されますので、"
                                                  "必ず連絡がつくメールアドレスを指定してください。"),
                                   ui.Panel2);
    ui.lblMailAlert->hide();
    // Status line for outcomes on the account page, filled by showStatus and hidden each time the
    // page is entered or Next is pressed there.
    ui.lblMailAlert2 = wrappedLabel(QString(), ui.Panel2);
    ui.lblMailAlert2->setObjectName(QStringLiteral("statusLine"));
    ui.lblMailAlert2->hide();
    p2->addWidget(ui.lblMailAlert);
    p2->addWidget(ui.lblMailAlert2);
    p2->addStretch(1);

    // Done page.
    ui.Panel4 = new QWidget(pages);
    auto *p4 = new QVBoxLayout(ui.Panel4);
    p4->setContentsMargins(0, 0, 0, 0);
    ui.Label7 = new QLabel(QStringLiteral("設定が完了しました"), ui.Panel4);
    ui.Label7->setProperty("role", QStringLiteral("heading"));
    ui.Label4 = wrappedLabel(QStringLiteral("お客様の登録情報は下記となります。この情報はメニューの[登録情報]ボタンから"
                                            "いつでも参照することができます。[完了]ボタンを押してください。"),
                             ui.Panel4);
    auto *result = new QGridLayout;
    ui.Label9 = new QLabel(QStringLiteral("メールアドレス(ID)："), ui.Panel4);
    ui.lblResultMail = new QLabel(ui.Panel4);
    ui.Label6 = new QLabel(QStringLiteral("パスワード："), ui.Panel4);
    ui.lblResultPass = new QLabel(ui.Panel4);
    // The result values are selectable, so the member can copy the address and password.
    for (QLabel *value : {ui.lblResultMail, ui.lblResultPass})
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    result->addWidget(ui.Label9, 0, 0);
    result->addWidget(ui.lblResultMail, 0, 1);
    result->addWidget(ui.Label6, 1, 0);
    result->addWidget(ui.lblResultPass, 1, 1);
    result->setColumnStretch(1, 1);
    p4->addWidget(ui.Label7);
    p4->addSpacing(12);
    p4->addWidget(ui.Label4);
    p4->addSpacing(12);
    p4->addLayout(result);
    p4->addStretch(1);

    for (QWidget *page : {ui.Panel1, ui.Panel2, ui.Panel4})
        pagesLayout->addWidget(page);
    clientLayout->addWidget(pages, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 16, 0);
    buttons->addStretch(1);
    ui.btnBack = new QPushButton(QStringLiteral("< 戻る (&B)"), client);
    ui.btnNext = new QPushButton(QStringLiteral("次へ > (&N)"), client);
    // Back starts disabled because the question page comes first.
    ui.btnBack->setEnabled(false);
    ui.btnNext->setDefault(true);
    ui.btnNext->setAutoDefault(true);
    ui.btnBack->setAutoDefault(false);
    buttons->addWidget(ui.btnBack);
    buttons->addWidget(ui.btnNext);
    clientLayout->addLayout(buttons);

    // Both buttons share one handler; the sending button decides whether FPage goes up or down.
    connect(ui.btnBack, &QPushButton::clicked, this, guarded([this] { btnNextClick(ui.btnBack); }));
    connect(ui.btnNext, &QPushButton::clicked, this, guarded([this] { btnNextClick(ui.btnNext); }));
    // Editing either field re-checks whether Next may be enabled.
    connect(ui.txtMail, &QLineEdit::textChanged, this, [this] { txtMailChange(); });
    connect(ui.txtPass, &QLineEdit::textChanged, this, [this] { txtMailChange(); });

    FormShell::close(this, client);
    // Centres the window on the primary screen from the size it has now: a 600×400 window on a
    // 1920×1080 screen gets its top-left at (960−300, 540−200) = (660, 340).
    move(QGuiApplication::primaryScreen()->geometry().center() - QPoint(width() / 2, height() / 2));
    FormCreate();
}

TfrmStart::~TfrmStart()
{
    if (frmStart == this)
        frmStart = nullptr;
}

// Puts the wizard on the question page with a fresh counter and the sign-in mode; it always
// returns true.
bool TfrmStart::FormCreate()
{
    FPage = 0;
    FNewAccount = false;
    showOnly(ui.Panel1);
    return true;
}

// Signs in for the account alone; FAuthenticated takes the state's result whether or not a failure
// came back, and a failure is told in an error message.
void TfrmStart::Authenticate(const QString &address, const QString &password)
{
    AccountProtocol::AuthState state;
    const AccountProtocol::Failure failure
        = AccountProtocol::authenticate(httpClient, address, password, state, AccountProtocol::AuthReader::AccountOnly);
    FAuthenticated = state.authenticated;
    if (failure.isFailure())
        MessageDialog::show(this, MessageDialog::Type::Error, Texts::accountFailure(failure));
}

void TfrmStart::showOnly(QWidget *page)
{
    for (QWidget *each : {ui.Panel1, ui.Panel2, ui.Panel4})
        each->setVisible(each == page);
}

void TfrmStart::showStatus(const QString &text)
{
    ui.lblMailAlert2->setText(text);
    ui.lblMailAlert2->show();
}

// Accepts only ASCII letters, digits, '-', '.' and '_', so an empty array passes; a byte of a
// multi-byte character or an '@' fails it.
bool TfrmStart::IsMailChars(const QByteArray &text)
{
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool TfrmStart::CheckMailAddress(const QString &text)
{
    // Lengths and positions are those of the code page's bytes.
    const QByteArray bytes = Cp932::fromUnicode(text);
    const qsizetype at = bytes.indexOf('@');
    if (at < 0 || bytes.contains(".."))
        return false;
    const QByteArray local = bytes.left(at);
    const QByteArray domain = bytes.mid(at + 1);
    if (local.isEmpty() || domain.size() < 4)
        return false;
    const qsizetype dot = domain.indexOf('.');
    if (dot < 1 || domain.size() - dot - 1 < 2)
        return false;
    return IsMailChars(local) && IsMailChars(domain);
}

// For sign-up only the address counts; for sign-in the password must also be at least 4 bytes in
// the code page.
void TfrmStart::txtMailChange()
{
    const bool address = CheckMailAddress(ui.txtMail->text());
    if (FNewAccount)
        ui.btnNext->setEnabled(address);
    else
        ui.btnNext->setEnabled(address && Cp932::fromUnicode(ui.txtPass->text()).size() >= 4);
}

// A certificate that did not check out is told as such, in the place of the reply the
// server never got to give (the wizard shows a failed reply as it stands).
QString TfrmStart::SendSignUp(const QString &address, bool wantsNotices)
{
    AccountProtocol::Failure failure;
    const QString reply = AccountProtocol::sendSignUp(httpClient, address, wantsNotices, &failure);
    return failure.isFailure() ? Texts::accountFailure(failure) : reply;
}

// As with SendSignUp, a failure's text stands in the place of the server's reply.
QString TfrmStart::SendReminder(const QString &address)
{
    AccountProtocol::Failure failure;
    const QString reply = AccountProtocol::sendReminder(httpClient, address, &failure);
    return failure.isFailure() ? Texts::accountFailure(failure) : reply;
}

// The counter moves first and the switch acts on the new value: 0 is the question page, 1 the
// account page, 2 the account page's action, 3 the done page, 4 the finish; case 2 never leaves
// FPage at 2, setting it back to 1 or passing on to 3.
void TfrmStart::btnNextClick(QObject *sender)
{
    FPage += sender == ui.btnNext ? 1 : -1;
    switch (FPage) {
    case 0:
        showOnly(ui.Panel1);
        ui.btnBack->setEnabled(false);
        ui.btnNext->setEnabled(true);
        break;
    case 1:
        if (ui.rad1_yes->isChecked()) {
            FNewAccount = false;
            ui.lbl2->setText(QStringLiteral("FalvanePelorinに登録済みのメールアドレスとパスワードを入力し、"
                                            "[次へ]ボタンを押してください。"));
            ui.lblPass->show();
            ui.txtPass->show();
            ui.lblReissue->show();
            ui.lblMailAlert->hide();
            ui.chkOshirase->hide();
        } else {
            FNewAccount = true;
            ui.lbl2->setText(QStringLiteral("FalvanePelorinの登録に使用するメールアドレスを入力して"
                                            "[次へ]ボタンを押してください。"));
            ui.lblPass->hide();
            ui.txtPass->hide();
            ui.lblReissue->hide();
            ui.lblMailAlert->show();
            ui.chkOshirase->show();
        }
        showOnly(ui.Panel2);
        ui.btnBack->setEnabled(true);
        ui.btnNext->setEnabled(false);
        ui.lblMailAlert2->hide();
        ui.txtMail->setFocus();
        txtMailChange();
        break;
    case 2:
        ui.lblMailAlert2->hide();
        if (FNewAccount) {
            // Sign-up keeps the wizard on the account page whatever the outcome.
            FPage = 1;
            const QString reply = SendSignUp(ui.txtMail->text(), ui.chkOshirase->isChecked());
            switch (AccountProtocol::signUpOutcome(reply)) {
            case AccountProtocol::SignUpOutcome::Created:
                // After the account is created Back stays off, and Next waits for a password of at
                // least 4 bytes, as txtMailChange below checks.
                ui.btnBack->setEnabled(false);
                ui.btnNext->setEnabled(false);
                ui.lblMailAlert->hide();
                ui.chkOshirase->hide();
                ui.lblPass->show();
                ui.txtPass->show();
                ui.txtPass->setFocus();
                showStatus(Texts::wizardSignedUp());
                // From here the page works as sign-in, so the next Next signs in with the same
                // address rather than signing up again.
                FNewAccount = false;
                txtMailChange();
                break;
            case AccountProtocol::SignUpOutcome::AlreadyRegistered:
                if (MessageDialog::show(this, MessageDialog::Type::Confirmation, Texts::wizardAlreadyRegistered(),
                                        MessageDialog::Buttons::YesNo)
                    == MessageDialog::Result::Yes) {
                    // On Yes the address gets a reminder, and the member is told to start again
                    // once it is sent.
                    const QString sent = SendReminder(ui.txtMail->text());
                    if (AccountProtocol::reminderSent(sent))
                        MessageDialog::show(this, MessageDialog::Type::Information, Texts::wizardReminderSentRestart());
                    else
                        MessageDialog::show(this, MessageDialog::Type::Error, Texts::serverReply(sent));
                }
                break;
            case AccountProtocol::SignUpOutcome::Failed:
                MessageDialog::show(this, MessageDialog::Type::Error, Texts::serverReply(reply));
                break;
            }
        } else {
            // Both buttons are off while the sign-in runs.
            ui.btnBack->setEnabled(false);
            ui.btnNext->setEnabled(false);
            {
                // Back and Next come back whatever the sign-in ends in.
                auto enableAgain = qScopeGuard([this] {
                    ui.btnBack->setEnabled(true);
                    ui.btnNext->setEnabled(true);
                });
                Authenticate(ui.txtMail->text(), ui.txtPass->text());
            }
            if (FAuthenticated) {
                // Set to 2 so that the recursive call's increment lands on 3, the done page.
                FPage = 2;
                btnNextClick(ui.btnNext); // on to the done page, as Next would
            } else {
                // A refused sign-in keeps the account page, with the reason in the status line.
                FPage = 1;
                showStatus(Texts::wizardSignInFailed());
            }
        }
        break;
    case 3:
        // On the done page Back is hidden and Next becomes the finish button, so the only way on
        // is case 4.
        ui.btnBack->hide();
        ui.btnNext->show();
        ui.btnNext->setText(QStringLiteral("完了 (&N)"));
        showOnly(ui.Panel4);
        ui.lblResultMail->setText(ui.txtMail->text());
        ui.lblResultPass->setText(ui.txtPass->text());
        ui.btnNext->setFocus();
        break;
    case 4:
        // The credentials are kept only here, before close(), which passes through closeEvent and
        // its question.
        m_userName = ui.txtMail->text();
        m_password = ui.txtPass->text();
        close();
        break;
    default:
        break;
    }
}

void TfrmStart::lblReissueClick()
{
    // An empty address is stopped before any request; other addresses go to the server as typed.
    if (ui.txtMail->text().isEmpty()) {
        MessageDialog::show(this, MessageDialog::Type::Error, Texts::wizardNoAddress());
        return;
    }
    const QString reply = SendReminder(ui.txtMail->text());
    if (AccountProtocol::reminderSent(reply))
        MessageDialog::show(this, MessageDialog::Type::Information, Texts::wizardReminderSent());
    else
        MessageDialog::show(this, MessageDialog::Type::Error, Texts::serverReply(reply));
}

bool TfrmStart::FormCloseQuery()
{
    // Once hasAccount() holds the wizard closes without asking; otherwise only a Yes to the quit
    // question lets it close unfinished.
    if (hasAccount())
        return true;
    return MessageDialog::show(this, MessageDialog::Type::Information, Texts::wizardQuitUnfinished(),
                               MessageDialog::Buttons::YesNo)
        == MessageDialog::Result::Yes;
}

void TfrmStart::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // QDialog's own close handling calls reject(); the flag lets that call through without asking
    // the same question a second time.
    m_closeApproved = true;
    QDialog::closeEvent(event);
    // Cleared again so a later Esc asks as usual.
    m_closeApproved = false;
}

void TfrmStart::reject()
{
    // Esc asks the same question as the frame's close button.
    if (m_closeApproved || FormCloseQuery())
        QDialog::reject();
}
