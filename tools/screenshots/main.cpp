// Takes a picture of every window of the product, as the user sees it, into the folder
// given as the first argument. Run it under an X server (scripts/screenshots does).
#include "AlertWindow.h"
#include "Application.h"
#include "BrowserView.h"
#include "DownloadHandler.h"
#include "FindBar.h"
#include "ImageButton.h"
#include "LoopbackServer.h"
#include "MessageDialog.h"
#include "Origins.h"
#include "Pictures.h"
#include "PopupWindow.h"
#include "ServiceUrls.h"
#include "SplashScreen.h"
#include "UserSandbox.h"
#include "platform/VersionInfo.h"
#include "uniChangePass.h"
#include "uniOption.h"
#include "uniPelorin.h"
#include "uniPelorinNews.h"
#include "uniStart.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

QString g_folder;

void save(QWidget *widget, const char *name)
{
    QTest::qWait(300);
    const QString file = g_folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    // The window as it is on the screen, frame and all.
    QPixmap picture = widget->screen()->grabWindow(widget->winId());
    if (picture.isNull())
        picture = widget->grab();
    picture.save(file);
    qInfo("%s", qPrintable(file));
}

void waitFor(const std::function<bool()> &condition)
{
    [[maybe_unused]] const bool met = QTest::qWaitFor(condition, 20000);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(g_folder);
    UserSandbox sandbox;
    // A home of its own, so the save dialog shows its Downloads folder and not ours.
    qputenv("HOME", QFile::encodeName(sandbox.path() + QStringLiteral("/home")));
    QDir().mkpath(sandbox.path() + QStringLiteral("/home/Downloads"));
    Application::translateQtDialogs();
    QFile skin(QStringLiteral(":/assets/skin.qss"));
    if (skin.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(skin.readAll()));
    // Messages are answered, never shown: this program only takes pictures.
    MessageDialog::setHandlerForTesting([](MessageDialog::Type, const QString &, MessageDialog::Buttons,
                                           MessageDialog::Result) { return MessageDialog::Result::Ok; });

    TfrmPelorin main;
    MemberSettings member;
    member.userName = QStringLiteral("demo@pelorin.example");
    member.pass = QStringLiteral("123456");
    member.set1
        = {QStringLiteral("A1B2C3D4"), QStringLiteral("12345678"), QStringLiteral("5678"), QStringLiteral("1234")};
    main.setMember(member);
    const TfrmPelorin::Components &ui = main.components();

    // The version the client's own table gives, as the splash and the home address show it.
    const QString version = GetVersionValue(TVersionKey::FileVersion).trimmed();

    // The splash, alone.
    SplashScreen splash;
    splash.setVersionText(QStringLiteral("Version ") + version);
    splash.showSplash();
    waitFor([&] { return splash.fadeLevel() == 255; });
    save(&splash, "splash");
    splash.hide();

    // The main window on the demo service's home page (the run command's demo service).
    ui.sta1->setText(QStringLiteral("ID: ") + member.userName);
    ui.sta2->setText(QStringLiteral("所有ポイント: 1200P"));
    main.show();
    ui.web->Navigate(ServiceUrls::startPage(member.userName, member.pass, version));
    waitFor([&] { return !main.lastCompletedUrl().isEmpty(); });
    QTest::qWait(1500);
    save(&main, "main-window");

    // Both menus, open at their buttons.
    const std::tuple<QMenu *, QWidget *, const char *> menus[] = {
        {ui.spSkinPopupMenu2, ui.btnTohyo, "menu-voting"},
        {ui.spSkinPopupMenu1, ui.btnHelp, "menu-help"},
    };
    for (const auto &[menu, button, name] : menus) {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        save(menu, name);
        menu->close();
    }

    // Find in page on a race card: a horse's name, found.
    const QString card = Origins::get().site + QStringLiteral("/quenvel/shutsuba.php?race=tokyo-11");
    ui.web->Navigate(card);
    waitFor([&] { return main.lastCompletedUrl() == card; });
    QTest::qWait(500);
    ui.findBar->openBar();
    ui.findBar->field()->setText(QStringLiteral("ミドリノカゼ"));
    ui.findBar->findNext();
    waitFor([&] { return ui.findBar->matchCount() > 0; });
    save(&main, "find-bar");
    ui.findBar->closeBar();

    // The race card downloaded as a PDF: where to save it, then the outcome.
    {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&answer] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            answer.stop();
            save(dialog, "download-save");
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        });
        answer.start(50);
        QSignalSpy ended(ui.downloads, &DownloadHandler::downloadEnded);
        ui.web->page()->runJavaScript(QStringLiteral("document.getElementById('cardPdf').click()"));
        waitFor([&] { return !ended.isEmpty(); });
        save(&main, "download-done");
    }

    // A popup window: a race card that a page opens with window.open and a size.
    {
        ui.web->Navigate(Origins::get().site + QStringLiteral("/quenvel/windows.php"));
        waitFor([&] { return main.lastCompletedUrl().endsWith(QLatin1String("/quenvel/windows.php")); });
        ui.web->page()->runJavaScript(
            QStringLiteral("window.open('/quenvel/card.php?race=tokyo-11', 'card', 'width=560,height=480')"));
        PopupWindow *popup = nullptr;
        waitFor([&] { return (popup = main.findChild<PopupWindow *>()) && popup->web->hasDocument(); });
        QTest::qWait(1000);
        if (popup) {
            save(popup, "popup");
            popup->close();
        }
    }

    // The wizard's three pages.
    {
        TfrmStart wizard;
        wizard.show();
        save(&wizard, "wizard-question");
        wizard.btnNextClick(wizard.components().btnNext);
        wizard.components().txtMail->setText(QStringLiteral("taro@example.jp"));
        save(&wizard, "wizard-account");
        wizard.FPage = 2;
        wizard.components().txtPass->setText(QStringLiteral("482913"));
        wizard.btnNextClick(wizard.components().btnNext);
        save(&wizard, "wizard-done");
    }

    // The settings dialog and, over it, the change-password dialog.
    {
        TfrmOption settings(main.member());
        settings.show();
        save(&settings, "settings");
        TfrmChangePass change(settings.components().txt1->text());
        change.components().txtPass1->setText(settings.components().txt2->text());
        change.show();
        save(&change, "change-password");
    }
    // The notifier: its alert and its tray menu.
    {
        TfrmPelorinNews news;
        news.components().al->setImages({Pictures::alertPicture(qApp->devicePixelRatio())});
        news.components().al->clearMessages();
        news.components().al->addMessage(TfrmPelorinNews::alertMessage(QStringLiteral("2026/12/11")));
        news.components().al->showAlert();
        QTest::qWait(1500);
        save(news.components().al, "alert");
        news.makeMenu(); // made at the first right click otherwise
        news.components().pop->popup(QPoint(40, 40));
        save(news.components().pop, "tray-menu");
        news.components().pop->close();
    }
    return 0;
}
