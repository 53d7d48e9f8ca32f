#pragma once

#include "net/HttpClient.h"
#include "settings/ClientSettings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The account settings dialog: the account (its password changed through its own
// dialog) and the two IPAT credential sets with the one in use. Edits reach the main
// window only through OK; a password the server has accepted reaches it in any case.
class TfrmOption : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize DesignClientSize {449, 565};

    // Shows the member's settings; what OK leaves is settings().
    explicit TfrmOption(const MemberSettings &member, QWidget *parent = nullptr);
    ~TfrmOption() override;

    bool FormCreate();
    void txtII1Change();
    void btnChangePassClick();
    void btnCancelClick();
    void Authenticate(const QString &address, const QString &password);

    // From the change-password dialog: the server took this password. It shows in txt2
    // and is the account's password from now on, whichever way this dialog closes.
    void passwordChangedOnServer(const QString &password);
    const QString &acceptedPassword() const { return m_acceptedPassword; }

    // After OK: the settings as edited, and whether the account was changed and the
    // server accepted it (the main window then opens the home page as that member).
    const MemberSettings &settings() const { return m_member; }
    bool accountAccepted() const { return m_accountAccepted; }

    bool FAuthenticated = false;
    bool FChanged = false;

    HttpClient httpClient;

    // The form's parts, as its handlers, the tests and the screenshots reach them.
    struct Components
    {
        QLineEdit *txt1 = nullptr;
        QLineEdit *txt2 = nullptr;
        QPushButton *btnChangePass = nullptr;
        QRadioButton *radPat1 = nullptr;
        QRadioButton *radPat2 = nullptr;
        QLineEdit *txtII1 = nullptr;
        QLineEdit *txtI1 = nullptr;
        QLineEdit *txtP1 = nullptr;
        QLineEdit *txtR1 = nullptr;
        QLineEdit *txtII2 = nullptr;
        QLineEdit *txtI2 = nullptr;
        QLineEdit *txtP2 = nullptr;
        QLineEdit *txtR2 = nullptr;
        QPushButton *btnCancel = nullptr; // captioned "&OK": the dialog's only button
    };
    const Components &components() const { return ui; }

private:
    Components ui;
    MemberSettings m_member;
    QString m_acceptedPassword;
    bool m_accountAccepted = false;
};

// The settings dialog while it exists.
extern TfrmOption *frmOption;
