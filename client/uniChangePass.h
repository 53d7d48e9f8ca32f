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

    HttpClient httpClient;

    // The form's parts, as its handlers, the tests and the screenshots reach them.
    struct Components
    {
        QLabel *lblMail = nullptr;
        QLineEdit *txtPass1 = nullptr; // current password
        QLabel *Label1 = nullptr;
        QLineEdit *txtPass2 = nullptr; // new password
        QLabel *Label2 = nullptr;
        QPushButton *btnChange = nullptr;
        QPushButton *btnCancel = nullptr;
    };
    const Components &components() const { return ui; }

signals:
    // The server took the new password: it is the account's password from now on.
    void passwordChanged(const QString &password);

private:
    Components ui;
    QString m_address;
};

// The change-password dialog while it is open.
extern TfrmChangePass *frmChangePass;
