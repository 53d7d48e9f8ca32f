/*
 * Builds the change-password dialog and sends the change to the account server for the given
 * address. The change button stays disabled until both fields hold at least four characters. A
 * click asks AccountProtocol::changePassword and acts on the result it returns. On success the new
 * password goes out through passwordChanged before the dialog is accepted, and frmChangePass names
 * the dialog from its construction to its destruction.
 */
#include "uniChangePass.h"

#include "Application.h"
#include "FormShell.h"
#include "LatinEdit.h"
#include "MessageDialog.h"
#include "Texts.h"
#include "net/AccountProtocol.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmChangePass *frmChangePass = nullptr;

TfrmChangePass::TfrmChangePass(const QString &address, QWidget *parent)
    : QDialog(parent)
    , m_address(address)
{
    frmChangePass = this;
    QWidget *client = FormShell::open(this, QStringLiteral("TfrmChangePass"), QStringLiteral("パスワードの変更"),
                                      DesignClientSize, httpClient);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(16, 14, 16, 12);
    auto *grid = new QGridLayout;
    ui.lblMail = new QLabel(QStringLiteral("現在のパスワード："), client);
    ui.txtPass1 = makeLatinEdit(client, QStringLiteral("現在のパスワード"));
    ui.Label1 = new QLabel(QStringLiteral("新しいパスワード："), client);
    ui.txtPass2 = makeLatinEdit(client, QStringLiteral("新しいパスワード"));
    ui.lblMail->setBuddy(ui.txtPass1);
    ui.Label1->setBuddy(ui.txtPass2);
    ui.Label2 = new QLabel(QStringLiteral("※4桁以上の数字で指定してください"), client);
    grid->addWidget(ui.lblMail, 0, 0);
    grid->addWidget(ui.txtPass1, 0, 1);
    grid->addWidget(ui.Label1, 1, 0);
    grid->addWidget(ui.txtPass2, 1, 1);
    ui.Label2->setWordWrap(true);
    grid->addWidget(ui.Label2, 2, 0, 1, 2, Qt::AlignRight);
    layout->addLayout(grid);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ui.btnChange = new QPushButton(QStringLiteral("変更する(&O)"), client);
    ui.btnCancel = new QPushButton(QStringLiteral("キャンセル(&C)"), client);
    // Enabled only by txtPass1Change. As the default button, it answers Enter once enabled.
    ui.btnChange->setEnabled(false);
    ui.btnChange->setDefault(true);
    buttons->addWidget(ui.btnChange);
    buttons->addWidget(ui.btnCancel);
    layout->addLayout(buttons);

    // The new password has the focus first.
    setTabOrder(ui.txtPass2, ui.btnChange);
    setTabOrder(ui.btnChange, ui.btnCancel);
    setTabOrder(ui.btnCancel, ui.txtPass1);
    ui.txtPass2->setFocus();

    // Both edits share one handler because the button depends on the lengths of both.
    connect(ui.txtPass1, &QLineEdit::textChanged, this, [this] { txtPass1Change(); });
    connect(ui.txtPass2, &QLineEdit::textChanged, this, [this] { txtPass1Change(); });
    connect(ui.btnChange, &QPushButton::clicked, this, guarded([this] { btnChangeClick(); }));
    connect(ui.btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormShell::close(this, client);
}

TfrmChangePass::~TfrmChangePass()
{
    // Cleared only while it still points here, so a newer dialog that has taken the global since
    // keeps it.
    if (frmChangePass == this)
        frmChangePass = nullptr;
}

void TfrmChangePass::txtPass1Change()
{
    // Only the length of each field counts: "1234" and "abcd" enable the button, "123" does not.
    ui.btnChange->setEnabled(ui.txtPass1->text().size() >= 4 && ui.txtPass2->text().size() >= 4);
}

void TfrmChangePass::btnChangeClick()
{
    const AccountProtocol::PasswordChange result
        = AccountProtocol::changePassword(httpClient, m_address, ui.txtPass1->text(), ui.txtPass2->text());
    if (result.changed) {
        // Emitted before accept, so the settings dialog takes the new password while this one is
        // still open.
        emit passwordChanged(ui.txtPass2->text());
        accept();
        return;
    }
    // A result that is neither a change nor a failure shows nothing and leaves the dialog open for
    // another try.
    if (result.failure.isFailure())
        MessageDialog::show(this, MessageDialog::Type::Error, Texts::accountFailure(result.failure));
}
