/*
 * Builds the account settings dialog. It shows the disabled account fields with a button to the
 * change-password dialog, and two IPAT credential sets of four edits each, with radio buttons
 * choosing the set in use. The constructor fills everything from its copy of the member's settings
 * through FormCreate, and any edit of a set marks FChanged. OK (btnCancelClick) logs in again when
 * the account fields differ from the stored ones. It then writes both sets and the chosen set into
 * m_member, which settings() returns.
 */
#include "uniOption.h"

#include "Application.h"
#include "FormShell.h"
#include "LatinEdit.h"
#include "MessageDialog.h"
#include "Texts.h"
#include "net/AccountProtocol.h"
#include "uniChangePass.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmOption *frmOption = nullptr;

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("heading"));
    return label;
}

// The parameters follow CredentialSet's field order (inetId, subscriber, pars, pin), so callers
// pass the P-ARS edit (txtR) before the 暗証番号 edit (txtP).
void showSet(const CredentialSet &set, QLineEdit *inetId, QLineEdit *subscriber, QLineEdit *pars, QLineEdit *pin)
{
    inetId->setText(set.inetId);
    subscriber->setText(set.subscriber);
    pars->setText(set.pars);
    pin->setText(set.pin);
}

CredentialSet editedSet(QLineEdit *inetId, QLineEdit *subscriber, QLineEdit *pars, QLineEdit *pin)
{
    return {inetId->text(), subscriber->text(), pars->text(), pin->text()};
}

} // namespace

TfrmOption::TfrmOption(const MemberSettings &member, QWidget *parent)
    : QDialog(parent)
    , m_member(member)
{
    // Set first, so the global names this dialog while it is built and filled.
    frmOption = this;
    QWidget *client
        = FormShell::open(this, QStringLiteral("TfrmOption"), Texts::productTitle() + QStringLiteral(" - 登録情報"),
                          DesignClientSize, httpClient);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(6);

    layout->addWidget(
        FormShell::titleBanner(client, QStringLiteral(":/assets/option-title.svg"), 50, QStringLiteral("登録情報")));

    auto *panel = new QWidget(client);
    auto *body = new QVBoxLayout(panel);
    body->setContentsMargins(16, 6, 16, 0);
    body->setSpacing(4);

    auto *lbl1 = heading(QStringLiteral("メールアドレス(ID)"), panel);
    ui.txt1 = makeLatinEdit(panel, QStringLiteral("メールアドレス(ID)"));
    ui.txt1->setEnabled(false);
    lbl1->setBuddy(ui.txt1);
    body->addWidget(lbl1);
    body->addWidget(ui.txt1);
    auto *lbl2 = heading(QStringLiteral("パスワード"), panel);
    ui.txt2 = makeLatinEdit(panel, QStringLiteral("パスワード"));
    ui.txt2->setEnabled(false);
    lbl2->setBuddy(ui.txt2);
    ui.btnChangePass = new QPushButton(QStringLiteral("パスワードの変更"), panel);
    auto *passRow = new QHBoxLayout;
    passRow->addWidget(ui.txt2, 1);
    passRow->addWidget(ui.btnChangePass);
    body->addWidget(lbl2);
    body->addLayout(passRow);
    body->addSpacing(8);

    body->addWidget(heading(QStringLiteral("IPAT加入者情報"), panel));
    auto *lblIpat = new QLabel(QStringLiteral("２種類の加入者情報を切り換えて利用することができます。"), panel);
    lblIpat->setWordWrap(true);
    body->addWidget(lblIpat);

    // Each new edit is written through its reference parameter into the ui member the caller
    // names, so one lambda builds both sets.
    auto credentialSet = [panel](QRadioButton *radio, QLineEdit *&ii, QLineEdit *&i, QLineEdit *&p, QLineEdit *&r,
                                 const QString &set) {
        auto *column = new QVBoxLayout;
        column->addWidget(radio);
        auto *box = new QGroupBox(panel);
        box->setAccessibleName(set);
        auto *grid = new QGridLayout(box);
        ii = makeLatinEdit(box, set + QStringLiteral(" INET-ID"));
        i = makeLatinEdit(box, set + QStringLiteral(" 加入者番号"));
        p = makeLatinEdit(box, set + QStringLiteral(" 暗証番号"), true);
        r = makeLatinEdit(box, set + QStringLiteral(" P-ARS番号"));
        const std::pair<const char *, QLineEdit *> rows[]
            = {{"INET-ID：", ii}, {"加入者番号：", i}, {"暗証番号：", p}, {"P-ARS番号：", r}};
        int row = 0;
        for (const auto &[caption, edit] : rows) {
            auto *label = new QLabel(QString::fromUtf8(caption), box);
            label->setBuddy(edit);
            // Each caption sits directly above its edit in a single column. Row k takes grid rows
            // 2k and 2k+1, so 暗証番号 (k = 2) has its label in row 4 and its edit in row 5.
            grid->addWidget(label, row * 2, 0);
            grid->addWidget(edit, row * 2 + 1, 0);
            ++row;
        }
        column->addWidget(box, 1);
        return column;
    };
    ui.radPat1 = new QRadioButton(QStringLiteral("加入者情報１を使う"), panel);
    ui.radPat2 = new QRadioButton(QStringLiteral("加入者情報２を使う"), panel);
    auto *sets = new QHBoxLayout;
    sets->addLayout(credentialSet(ui.radPat1, ui.txtII1, ui.txtI1, ui.txtP1, ui.txtR1, QStringLiteral("加入者情報１")));
    sets->addLayout(credentialSet(ui.radPat2, ui.txtII2, ui.txtI2, ui.txtP2, ui.txtR2, QStringLiteral("加入者情報２")));
    body->addLayout(sets, 1);
    layout->addWidget(panel, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 16, 0);
    buttons->addStretch(1);
    ui.btnCancel = new QPushButton(QStringLiteral("&OK"), client);
    ui.btnCancel->setDefault(true);
    buttons->addWidget(ui.btnCancel);
    layout->addLayout(buttons);

    // Only the eight set edits mark the dialog as changed. The account fields are not connected,
    // so a new password alone leaves FChanged false.
    for (QLineEdit *edit : {ui.txtII1, ui.txtI1, ui.txtP1, ui.txtR1, ui.txtII2, ui.txtI2, ui.txtP2, ui.txtR2})
        connect(edit, &QLineEdit::textChanged, this, [this] { txtII1Change(); });
    connect(ui.btnChangePass, &QPushButton::clicked, this, guarded([this] { btnChangePassClick(); }));
    connect(ui.btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));

    FormShell::close(this, client);
    FormCreate();
}

TfrmOption::~TfrmOption()
{
    if (frmOption == this)
        frmOption = nullptr;
}

bool TfrmOption::FormCreate()
{
    ui.txt1->setText(m_member.userName);
    ui.txt2->setText(m_member.pass);
    showSet(m_member.set1, ui.txtII1, ui.txtI1, ui.txtR1, ui.txtP1);
    showSet(m_member.set2, ui.txtII2, ui.txtI2, ui.txtR2, ui.txtP2);
    // Any patMord other than 2, including 0, selects the first set.
    ui.radPat2->setChecked(m_member.patMord == 2);
    ui.radPat1->setChecked(m_member.patMord != 2);
    // Last: filling the edits went through their change handler.
    FChanged = false;
    return true;
}

void TfrmOption::txtII1Change()
{
    FChanged = true;
}

void TfrmOption::passwordChangedOnServer(const QString &password)
{
    // The new txt2 no longer matches m_member.pass, so OK logs in again with it.
    m_acceptedPassword = password;
    ui.txt2->setText(password);
}

void TfrmOption::btnChangePassClick()
{
    // Parentless and modal: exec returns once the change dialog closes, and passwordChanged
    // reaches this dialog before that.
    TfrmChangePass dialog(ui.txt1->text());
    connect(&dialog, &TfrmChangePass::passwordChanged, this, &TfrmOption::passwordChangedOnServer);
    // Centres the change dialog over this one. With widths 449 and 323, its left edge is x() + 224
    // - 161 = x() + 63.
    dialog.move(x() + width() / 2 - dialog.width() / 2, y() + height() / 2 - dialog.height() / 2);
    dialog.components().txtPass1->setText(ui.txt2->text());
    dialog.exec();
}

void TfrmOption::Authenticate(const QString &address, const QString &password)
{
    // The state starts from FAuthenticated and zero points, and FAuthenticated takes what
    // authenticate leaves in it. Any failure is shown here, before the caller's own message.
    AccountProtocol::AuthState state {FAuthenticated, 0, {}};
    const AccountProtocol::Failure failure
        = AccountProtocol::authenticate(httpClient, address, password, state, AccountProtocol::AuthReader::AccountOnly);
    FAuthenticated = state.authenticated;
    if (failure.isFailure())
        MessageDialog::show(this, MessageDialog::Type::Error, Texts::accountFailure(failure));
}

void TfrmOption::btnCancelClick()
{
    // The account is checked again only when it was changed here.
    if (ui.txt1->text() != m_member.userName || ui.txt2->text() != m_member.pass) {
        // Reset first, so an earlier success cannot stand for this log-in.
        FAuthenticated = false;
        Authenticate(ui.txt1->text(), ui.txt2->text());
        if (FAuthenticated) {
            m_member.userName = ui.txt1->text();
            m_member.pass = ui.txt2->text();
            m_accountAccepted = true;
        } else {
            // On refusal the old account stays in m_member and accountAccepted stays false, yet
            // the dialog still closes as accepted below, keeping the set edits.
            MessageDialog::show(this, MessageDialog::Type::Error, Texts::settingsAccountRefused());
        }
    }
    // Switching the set in use changes what the credential pages get, as an edit does.
    const int patMord = ui.radPat2->isChecked() ? 2 : 1;
    if (patMord != m_member.patMord)
        FChanged = true;
    // Both sets are read back from the edits on every OK, whether FChanged is set or not.
    m_member.set1 = editedSet(ui.txtII1, ui.txtI1, ui.txtR1, ui.txtP1);
    m_member.set2 = editedSet(ui.txtII2, ui.txtI2, ui.txtR2, ui.txtP2);
    m_member.patMord = patMord;
    accept();
}
