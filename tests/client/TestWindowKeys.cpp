#include "BrowserView.h"
#include "ClientTestCase.h"
#include "DownloadHandler.h"
#include "FindBar.h"
#include "ImageButton.h"
#include "Modal.h"
#include "PagePrinter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <atomic>
#include <chrono>
#include <thread>

// The main window's keys and the browser parts it carries (find bar, printing,
// downloads), on pages the real engine loads from loopback.
class TestWindowKeys : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reloadKeys_data();
    void reloadKeys();
    void reloadKeysLeaveALoadAlone();
    void escapeStopsALoad();
    void escapeReachesThePageWhenNothingLoads();
    void escapeInTheFindBarClosesItDuringALoad();
    void altHomeOpensTheHomePage();
    void printItemOpensThePrintDialog();
    void ctrlPPrintsToAPdfFile();
    void downloadShowsInTheStatusBar();

private:
    void open(const QString &url);
    void startSlowLoad();
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    QVariant pageValue(const QString &script);
    QStringList keysSeenByPage();
    QString documentsFolder() const { return m_sandbox->path() + QStringLiteral("/文書"); }
    const TfrmPelorin::Components &ui() const { return m_main->components(); }

    std::unique_ptr<LoopbackServer> m_pages; // pages that listen to keys, and one that takes its time
    std::atomic<bool> m_releaseSlow {false};
};

const char KeysPage[] = R"html(<!DOCTYPE html><html><head><title>キー</title></head><body>
<p>キーを押してください</p><a id="csv" href="/data.csv">データ</a>
<script>window.keys = []; document.addEventListener('keydown', e => window.keys.push(e.key));</script>
</body></html>)html";

void TestWindowKeys::initTestCase()
{
    startRun();
    // The member's Documents folder, inside the sandbox: where a PDF is offered.
    QVERIFY(QDir().mkpath(documentsFolder()));
    QFile userDirs(m_sandbox->configHome() + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_DOCUMENTS_DIR=\"" + documentsFolder().toUtf8() + "\"\n");
}

void TestWindowKeys::init()
{
    startTest();
    m_releaseSlow = false;
    m_pages = std::make_unique<LoopbackServer>();
    m_pages->server().Get("/keys", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(KeysPage, "text/html; charset=UTF-8");
    });
    m_pages->server().Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
        while (!m_releaseSlow)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(KeysPage, "text/html; charset=UTF-8");
    });
    m_pages->server().Get("/data.csv", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Disposition", "attachment; filename=\"data.csv\"");
        res.set_content("race,horse\r\n1,カゼノオー\r\n", "text/csv; charset=UTF-8");
    });
    m_pages->start();
    openMainWindow();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestWindowKeys::cleanup()
{
    m_releaseSlow = true;
    endTest();
    m_pages.reset();
}

void TestWindowKeys::open(const QString &url)
{
    ui().web->Navigate(url);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), url, 20000);
    QTRY_VERIFY(ui().web->focusProxy() && ui().web->focusProxy()->hasFocus());
    // The page itself holds the focus only once its renderer has heard so; keys sent
    // before that may never reach it on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(pageValue(QStringLiteral("document.hasFocus()")).toBool(), 20000);
}

// Opens the page that keys listen to, then asks for the slow one: it is loading when
// this returns.
void TestWindowKeys::startSlowLoad()
{
    open(m_pages->origin() + QStringLiteral("/keys"));
    ui().web->Navigate(m_pages->origin() + QStringLiteral("/slow"));
    QTRY_VERIFY(ui().btnStop->isEnabled() && !ui().btnReload->isEnabled());
}

// A key as the member presses it: to whatever has the keyboard focus.
void TestWindowKeys::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : m_main.get(), key, modifiers);
}

// What a script evaluates to on the page (invalid when the page does not answer in 10 s).
QVariant TestWindowKeys::pageValue(const QString &script)
{
    QVariant result;
    bool done = false;
    ui().web->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

QStringList TestWindowKeys::keysSeenByPage()
{
    return pageValue(QStringLiteral("window.keys || []")).toStringList();
}

void TestWindowKeys::reloadKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("F5") << Qt::Key_F5 << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+R") << Qt::Key_R << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestWindowKeys::reloadKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    const QString race = QStringLiteral("/quenvel/race.php");
    open(m_fixture->siteOrigin() + race);
    QCOMPARE(m_fixture->pages().count(race), 1);
    press(key, modifiers);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->pages().count(race), 2, 10000);
}

void TestWindowKeys::reloadKeysLeaveALoadAlone()
{
    startSlowLoad();
    press(Qt::Key_F5);
    press(Qt::Key_R, Qt::ControlModifier);
    // The page asked for arrives and completes; had a key reloaded, the last completed
    // page would have been asked again and the slow one given up.
    m_releaseSlow = true;
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(), m_pages->origin() + QStringLiteral("/slow"), 20000);
    QVERIFY(ui().btnReload->isEnabled());
    QVERIFY(ui().web->history()->canGoBack());
    QCOMPARE(ui().web->history()->count(), 2);
}

void TestWindowKeys::escapeStopsALoad()
{
    startSlowLoad();
    QSignalSpy finished(ui().web->page(), &QWebEnginePage::loadFinished);
    press(Qt::Key_Escape);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    // The page that stays is the one before, and it did not see the key.
    QCOMPARE(m_main->lastCompletedUrl(), m_pages->origin() + QStringLiteral("/keys"));
    QCOMPARE(keysSeenByPage(), QStringList());
}

void TestWindowKeys::escapeReachesThePageWhenNothingLoads()
{
    open(m_pages->origin() + QStringLiteral("/keys"));
    QVERIFY(!ui().btnStop->isEnabled());
    press(Qt::Key_Escape);
    press(Qt::Key_A);
    QTRY_COMPARE_WITH_TIMEOUT(keysSeenByPage(), (QStringList {QStringLiteral("Escape"), QStringLiteral("a")}), 10000);
}

void TestWindowKeys::escapeInTheFindBarClosesItDuringALoad()
{
    startSlowLoad();
    press(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(ui().findBar->isVisible());
    QVERIFY(ui().findBar->field()->hasFocus());
    // The bar sits under the page, above the status bar.
    QVERIFY(ui().findBar->mapTo(m_main.get(), QPoint()).y()
            >= ui().web->mapTo(m_main.get(), QPoint()).y() + ui().web->height());
    QVERIFY(ui().findBar->mapTo(m_main.get(), QPoint()).y() < ui().sta0->mapTo(m_main.get(), QPoint()).y());
    QSignalSpy finished(ui().web->page(), &QWebEnginePage::loadFinished);
    press(Qt::Key_Escape);
    QVERIFY(!ui().findBar->isVisible());
    m_releaseSlow = true;
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), true);
    QTRY_COMPARE(m_main->lastCompletedUrl(), m_pages->origin() + QStringLiteral("/slow"));
}

void TestWindowKeys::altHomeOpensTheHomePage()
{
    open(m_pages->origin() + QStringLiteral("/keys"));
    press(Qt::Key_Home, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_main->lastCompletedUrl(),
                              m_fixture->siteOrigin() + QStringLiteral("/quenvel/index.php"), 20000);
    QCOMPARE(m_fixture->pages(), QStringList {QStringLiteral("/quenvel/index.php")});
}

void TestWindowKeys::printItemOpensThePrintDialog()
{
    open(m_pages->origin() + QStringLiteral("/keys"));
    QVERIFY(ui().popPrint->text().startsWith(QStringLiteral("印刷")));
    QString caption;
    withModal<QPrintDialog>(this, [&](QPrintDialog *dialog) {
        caption = dialog->windowTitle();
        dialog->reject();
    });
    ui().popPrint->trigger();
    QCOMPARE(caption, QStringLiteral("印刷"));
    // Cancelled: nothing is printed and the status text is left alone.
    QVERIFY(!ui().printer->isPrinting());
    QVERIFY(!ui().sta0->text().contains(QStringLiteral("印刷")));
}

void TestWindowKeys::ctrlPPrintsToAPdfFile()
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("this machine has printers: the dialog would offer one of them first");
    open(m_pages->origin() + QStringLiteral("/keys"));
    const QString file = QDir(documentsFolder()).filePath(QStringLiteral("キー.pdf"));
    QFile::remove(file);
    // With no printer, the dialog offers a PDF file named after the page.
    QString offered;
    withModal<QPrintDialog>(this, [&](QPrintDialog *dialog) {
        offered = dialog->printer()->outputFormat() == QPrinter::PdfFormat ? dialog->printer()->outputFileName()
                                                                           : QStringLiteral("<not a PDF file>");
        dialog->accept();
    });
    QSignalSpy printed(ui().printer, &PagePrinter::printed);
    press(Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(offered, file);
    QVERIFY(printed.wait(30000));
    QCOMPARE(printed.first().first().toBool(), true);
    QCOMPARE(ui().sta0->text(), QStringLiteral("印刷しました。"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QVERIFY2(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("キーを押してください")),
             "the PDF file shows the page's text");
}

void TestWindowKeys::downloadShowsInTheStatusBar()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("data.csv"));
    ui().downloads->setSaveAsQuestion(
        [&](QWidget *window, const QString &) { return window == m_main.get() ? path : QString(); });
    open(m_pages->origin() + QStringLiteral("/keys"));
    QSignalSpy ended(ui().downloads, &DownloadHandler::downloadEnded);
    ui().web->page()->runJavaScript(QStringLiteral("document.getElementById('csv').click()"));
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.first(), (QVariantList {path, true}));
    QCOMPARE(ui().sta0->text(), QStringLiteral("ダウンロードが完了しました: data.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QStringLiteral("race,horse\r\n1,カゼノオー\r\n").toUtf8());
    // The page stays as it was, and so do its buttons: F5 reloads it.
    QCOMPARE(m_main->lastCompletedUrl(), m_pages->origin() + QStringLiteral("/keys"));
    QVERIFY(!ui().btnStop->isEnabled());
    QVERIFY(ui().btnReload->isEnabled());
}

QTEST_MAIN(TestWindowKeys)
#include "TestWindowKeys.moc"
