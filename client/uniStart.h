#pragma once

#include "net/HttpClient.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// The first-run wizard: signs in an account made earlier, or creates one (the server
// mails its password), and hands address and password to the main window. It stores
// nothing itself; the main window does, when it closes.
class TfrmStart : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize DesignClientSize {553, 310};

    explicit TfrmStart(QWidget *parent = nullptr);
    ~TfrmStart() override;

    bool FormCreate();
    // Both buttons: Next steps forward, Back steps back.
    void btnNextClick(QObject *sender);
    void txtMailChange();
    void lblReissueClick();
    // True when the wizard may close.
    bool FormCloseQuery();

    // The account the wizard ends with; empty until it is finished.
    bool hasAccount() const { return !m_userName.isEmpty() && !m_password.isEmpty(); }
    const QString &userName() const { return m_userName; }
    const QString &password() const { return m_password; }

    static bool CheckMailAddress(const QString &text);
    static bool IsMailChars(const QByteArray &text);

    QString SendSignUp(const QString &address, bool wantsNotices);
    QString SendReminder(const QString &address);

    // Signs in with the account on the account page; FAuthenticated holds the outcome.
    void Authenticate(const QString &address, const QString &password);

    int FPage = 0;
    bool FAuthenticated = false;
    bool FNewAccount = false;

    HttpClient httpClient;

    // The form's parts, as its handlers, the tests and the screenshots reach them.
    struct Components
    {
        QWidget *Panel1 = nullptr; // question page
        QLabel *Label1 = nullptr;
        QLabel *Label2 = nullptr;
        QRadioButton *rad1_yes = nullptr;
        QRadioButton *rad1_no = nullptr;
        QWidget *Panel2 = nullptr; // account page
        QLabel *lbl2 = nullptr;
        QLabel *lblMail = nullptr;
        QLineEdit *txtMail = nullptr;
        QLabel *lblPass = nullptr;
        QLineEdit *txtPass = nullptr;
        QCheckBox *chkOshirase = nullptr;
        QLabel *lblReissue = nullptr;
        QLabel *lblMailAlert = nullptr;
        QLabel *lblMailAlert2 = nullptr;
        QWidget *Panel4 = nullptr; // done page
        QLabel *Label7 = nullptr;
        QLabel *Label4 = nullptr;
        QLabel *Label9 = nullptr;
        QLabel *lblResultMail = nullptr;
        QLabel *Label6 = nullptr;
        QLabel *lblResultPass = nullptr;
        QPushButton *btnBack = nullptr;
        QPushButton *btnNext = nullptr;
    };
    const Components &components() const { return ui; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Components ui;

    void showOnly(QWidget *page);
    void showStatus(const QString &text);

    QString m_userName;
    QString m_password;
    bool m_closeApproved = false;
};

// The wizard while it is open.
extern TfrmStart *frmStart;
