#pragma once

#include "net/HttpClient.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Changes the account's password on the server, from the settings dialog.
class TfrmChangePass : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize DesignClientSize {323, 164};

    // Changes the password of the account `address` (the one the settings dialog shows).
    explicit TfrmChangePass(const QString &address, QWidget *parent = nullptr);
    ~TfrmChangePass() override;

    void txtPass1Change();
    void btnChangeClick();

    QLabel *lblMail;
    QLineEdit *txtPass1; // current password
    QLabel *Label1;
    QLineEdit *txtPass2; // new password
    QLabel *Label2;
    QPushButton *btnChange;
    QPushButton *btnCancel;
    HttpClient httpClient;

signals:
    // The server took the new password: it is the account's password from now on.
    void passwordChanged(const QString &password);

private:
    QString m_address;
};

// The change-password dialog while it is open.
extern TfrmChangePass *frmChangePass;
