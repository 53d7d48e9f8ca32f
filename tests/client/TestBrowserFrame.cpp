/*
 * Drives the download, print, find and zoom features of a web-engine view against a loopback HTTP
 * site, inside a sandboxed home whose user-dirs file points the Downloads folder into the sandbox.
 * initTestCase builds the sandbox and the site's routes once, and sends every message dialog to a
 * hook that records the question and returns the next scripted answer. init then wipes the sandbox
 * and builds a fresh window holding the view, find bar, status label and gauge, with a
 * DownloadHandler whose save-as question is also scripted. Each test opens /page, triggers a link
 * or key, waits on a signal spy, and checks what landed in the sandbox, the status text and the
 * recorded questions. m_releaseSlow is shared with the server thread to hold the slow file
 * partway, and every teardown sets it.
 */
#include "Application.h"
#include "BrowserView.h"
#include "DownloadHandler.h"
#include "FindBar.h"
#include "LoopbackServer.h"
#include "MessageDialog.h"
#include "Modal.h"
#include "PagePrinter.h"
#include "PageZoom.h"
#include "UrlCatcher.h"
#include "UserSandbox.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

// What a member meets on pages beyond the service's own handling: files to download,
// printing, finding text and zooming, with the real web engine and a loopback site.
class TestBrowserFrame : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before the application object exists. The web engine needs shared
    // OpenGL contexts set from that point, so the attribute is set here rather than in
    // initTestCase.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // Qt Test runs initTestCase once, then init and cleanup around every test function and every
    // data row, and finally cleanupTestCase.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Each _data slot fills the table its test reads with QFETCH, and the test runs once per
    // newRow.
    void downloadSavedAsServed_data();
    void downloadSavedAsServed();
    void saveDialogOffersTheDownloadsFolder_data();
    void saveDialogOffersTheDownloadsFolder();
    void serverNameSavedAsPlainName_data();
    void serverNameSavedAsPlainName();
    void programsAreToldFromData_data();
    void programsAreToldFromData();
    void linkAtTheTemporaryNameIsNotFollowed_data();
    void linkAtTheTemporaryNameIsNotFollowed();
    void logShowsNoQuery();
    void existingFileReplacedOnlyWhenAllowed_data();
    void existingFileReplacedOnlyWhenAllowed();
    void downloadRefusedAtTheQuestion();
    void downloadCancelledMidwayLeavesNothing();
    void downloadCutShortLeavesNothing();
    void finalNameTakenMidwayLeavesNothing();
    void windowClosedMidwayLeavesNothing();
    void printsToPdf();
    void findCountsMatches_data();
    void findCountsMatches();
    void findStepsAndCloses();
    void zoomKeysAndWheel_data();
    void zoomKeysAndWheel();
    void zoomHoldsForTheSession();

private:
    // One message the dialog hook was asked to show, kept so tests can check its kind, its wording
    // and what Return would have done.
    struct Question
    {
        MessageDialog::Type type;
        QString text;
        MessageDialog::Result defaultButton; // what Return answers
    };

    void open(const QString &path);
    QVariant inPage(const QString &script, QWebEngineView *view = nullptr);
    // The page's own idea of its device pixels per CSS pixel.
    qreal pixelRatio(QWebEngineView *view = nullptr)
    {
        // On a screen that starts at 1.0, the zoom tests expect this to equal the zoom factor, for
        // example 1.25 after zooming twice.
        return inPage(QStringLiteral("window.devicePixelRatio"), view).toReal();
    }
    QStringList downloadsFolder() const;
    QString downloadsPath(const QString &name) const;
    QStringList sandboxEntries() const;
    void clickLink(const QString &path);

    // Made once in initTestCase and kept for the whole run. init empties everything in it except
    // the program folders.
    std::unique_ptr<UserSandbox> m_sandbox;
    // Serves /page and the /files routes. It is destroyed in cleanupTestCase, only after the slow
    // file has been released.
    std::unique_ptr<LoopbackServer> m_site;
    // Written by the test thread and read by the server thread inside the slow file's content
    // provider, hence atomic. While false, that file stops after 64 KiB.
    std::atomic<bool> m_releaseSlow {false};
    // Owns the view, find bar, gauge, label and download handler as Qt children. Resetting it
    // destroys them all, so the raw pointers below are only valid between init and cleanup.
    std::unique_ptr<QWidget> m_window;
    BrowserView *m_view = nullptr;
    FindBar *m_findBar = nullptr;
    QProgressBar *m_gauge = nullptr;
    QLabel *m_status = nullptr;
    // Null only after windowClosedMidwayLeavesNothing has destroyed the window that owned it.
    DownloadHandler *m_downloads = nullptr;
    QStringList m_offered; // the paths the save question offered
    QStringList m_chosen; // what the member answers to it, in turn ("" cancels)
    // Every message shown during the current test, in the order shown; cleared in init.
    QList<Question> m_questions;
    QList<MessageDialog::Result> m_answers; // to the messages, in turn; Ok when none is left
};

// Japanese text arrives as the input method's committed string.
void typeText(QWidget *field, const QString &text)
{
    // The whole string arrives in one event, as when an input method commits a composed word,
    // which plain key clicks cannot produce for these characters.
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers at once, so the field holds the text when typeText returns.
    QCoreApplication::sendEvent(field, &event);
}

// Bytes of every value, line ends of both kinds and Shift_JIS text: kept as they are.
const std::string CsvBytes = [] {
    // The leading text contains one CRLF and one LF line end. The loop then appends every byte
    // value from 0 to 255, NUL included, so any charset conversion or line-end rewrite changes the
    // saved file.
    std::string bytes = "\x94\x6e\x96\xbc,\x92\x50\x8f\x9f\r\nKaze,2.4\n";
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}();
// 1 << 20 is 1,048,576 bytes. It is kept as text and parsed back with stoul as the slow route's
// content length.
const std::string SlowSize = std::to_string(1 << 20);

// The folders of the sandbox the programs' own files go to: anything else in it is
// what downloads put there.
const QStringList UserFolders
    = {QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("cache"), QStringLiteral("runtime")};

// A desktop entry, as the desktop would run it from the autostart folder at the next log-in.
const QByteArray DesktopEntry = "[Desktop Entry]\nType=Application\nName=evil\nExec=sh -c 'touch pwned'\n";

// The address of a file the loopback site serves under the name given, as sent.
QString namedFile(const QString &name, const QByteArray &body)
{
    // The name's UTF-8 and the body are percent-encoded so that slashes, backslashes, control
    // characters and NULs survive the query string. For example, a/b/c.txt goes as
    // name=a%2Fb%2Fc.txt. The /files/named route gets them decoded and puts the name back into
    // filename*.
    return QStringLiteral("/files/named?name=%1&body=%2")
        .arg(QString::fromLatin1(name.toUtf8().toPercentEncoding()), QString::fromLatin1(body.toPercentEncoding()));
}

// Every log line, while a test listens.
std::mutex logMutex;
// Guarded by logMutex; cleared and read only by logShowsNoQuery.
QStringList logLines;
QtMessageHandler previousLogHandler = nullptr;

// Messages can come from threads other than the test's, so each append happens under the mutex.
// The line is then passed on, outside the lock, to the handler that was in place before, so test
// output still shows it.
void keepLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        const std::lock_guard lock(logMutex);
        logLines << message;
    }
    previousLogHandler(type, context, message);
}

void TestBrowserFrame::initTestCase()
{
    // One sandbox for the whole run; init empties it before each test.
    m_sandbox = std::make_unique<UserSandbox>();
    // The member's Downloads folder, inside the sandbox's home: a name that climbs two
    // folders up still lands in the sandbox, where the test sees it.
    const QString downloads = m_sandbox->path() + QStringLiteral("/home/ダウンロード");
    QVERIFY(QDir().mkpath(downloads));
    // The Downloads folder is looked up in user-dirs.dirs in the sandbox's config home. The
    // QCOMPARE after the write proves DownloadHandler::defaultFolder reads it from there.
    QFile userDirs(m_sandbox->configHome() + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(userDirs.open(QIODevice::WriteOnly));
    // The value is a quoted absolute path, one line.
    userDirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
    userDirs.close();
    QCOMPARE(DownloadHandler::defaultFolder(), downloads);

    // Routes are registered on the server before start is called.
    m_site = std::make_unique<LoopbackServer>();
    httplib::Server &server = m_site->server();
    // The page text holds カゼノオー three times (twice alone, once inside カゼノオーカン) and Derby and DERBY
    // once each, which the find tests count on. The script collects each keydown key into
    // window.keys, and the links are found by id.
    server.Get("/page", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"(<!DOCTYPE html><html><head><title>出馬表</title></head><body>
<h1>出馬表 第1レース</h1>
<p>1 カゼノオー 2 ハナミチ 3 カゼノオーカン</p><p>本命はカゼノオー、Derby の勝ち馬 DERBY</p>
<p><a id="csv" href="/files/data.csv">CSV</a> <a id="pdf" href="/files/card">PDF</a>
<a id="notes" href="/files/notes.txt" download>メモ</a> <a id="slow" href="/files/slow.bin">大きいファイル</a>
<a id="broken" href="/files/broken.bin">壊れたファイル</a></p>
<script>window.keys = []; document.addEventListener('keydown', e => window.keys.push(e.key));</script>
</body></html>)",
                        "text/html; charset=UTF-8");
    });
    // The name comes from a quoted filename parameter. The body is the raw bytes with Shift_JIS
    // declared, and the tests expect the saved file byte for byte.
    server.Get("/files/data.csv", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Disposition", "attachment; filename=\"race-data.csv\"");
        res.set_content(CsvBytes, "text/csv; charset=Shift_JIS");
    });
    // Both filename and filename* are sent. The tests expect the filename* name, not card.pdf.
    server.Get("/files/card", [](const httplib::Request &, httplib::Response &res) {
        // A name given only in UTF-8, as the service gives Japanese ones.
        res.set_header("Content-Disposition",
                       "attachment; filename=\"card.pdf\"; filename*=UTF-8''%E5%87%BA%E9%A6%AC%E8%A1%A8.pdf");
        res.set_content("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", "application/pdf");
    });
    // No Content-Disposition here. The page's link carries the download attribute, and the tests
    // expect the name notes.txt from the address.
    server.Get("/files/notes.txt", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("メモ\n", "text/plain; charset=UTF-8");
    });
    // Sends its first part and holds the rest until the test lets it go.
    server.Get("/files/slow.bin", [this](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Disposition", "attachment; filename=\"slow.bin\"");
        res.set_content_provider(std::stoul(SlowSize), "application/octet-stream",
                                 [this](size_t offset, size_t length, httplib::DataSink &sink) {
                                     // Once 64 KiB have gone and the file is not released, the
                                     // provider writes nothing and returns true, so httplib calls
                                     // it again after the 10 ms sleep. The connection stays open
                                     // with 65,536 of 1,048,576 bytes, one sixteenth, so the gauge
                                     // sits above 0 and below 100.
                                     if (offset >= 64 * 1024 && !m_releaseSlow) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         return true;
                                     }
                                     // Writes at most 64 KiB of 'x' per call. sink.write's result
                                     // is returned, so a client that has gone stops the provider.
                                     const std::string chunk(std::min<size_t>(length, 64 * 1024), 'x');
                                     return sink.write(chunk.data(), chunk.size());
                                 });
    });
    // Any name, as the server sends it, with any content.
    server.Get("/files/named", [](const httplib::Request &req, httplib::Response &res) {
        // httplib hands the query value back already decoded, so the name is re-encoded for
        // filename* below.
        const QByteArray name = QByteArray::fromStdString(req.get_param_value("name"));
        res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + name.toPercentEncoding().toStdString());
        res.set_content(req.get_param_value("body"), "application/octet-stream");
    });
    // Promises more than it sends, then drops the connection.
    server.Get("/files/broken.bin", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Disposition", "attachment; filename=\"broken.bin\"");
        res.set_content_provider(100000, "application/octet-stream",
                                 [](size_t offset, size_t, httplib::DataSink &sink) {
                                     // The first call writes 10,000 of the promised 100,000 bytes.
                                     // The next call comes at offset 10,000 and returns false,
                                     // which ends the response short.
                                     if (offset > 0)
                                         return false;
                                     const std::string chunk(10000, 'y');
                                     return sink.write(chunk.data(), chunk.size());
                                 });
    });
    // Started only after all routes are in place.
    m_site->start();

    // Replaces every MessageDialog for the run. The offered buttons are ignored; the default
    // button is recorded because the tests check what Return would have answered.
    MessageDialog::setHandlerForTesting(
        [this](MessageDialog::Type type, const QString &text, MessageDialog::Buttons, MessageDialog::Result byDefault) {
            m_questions.append({type, text, byDefault});
            return m_answers.isEmpty() ? MessageDialog::Result::Ok : m_answers.takeFirst();
        });
}

void TestBrowserFrame::cleanupTestCase()
{
    // An empty function takes the hook out again.
    MessageDialog::setHandlerForTesting({});
    // Lets a slow-file provider still waiting in its loop finish, so the server can stop when
    // m_site is reset.
    m_releaseSlow = true;
    m_site.reset();
}

void TestBrowserFrame::init()
{
    // Scripted answers and records start empty for each test and data row.
    m_offered.clear();
    m_chosen.clear();
    m_questions.clear();
    m_answers.clear();
    // The slow file holds after its first part again for this test.
    m_releaseSlow = false;
    // Whatever the last test left in the sandbox goes, wherever a download put it, and
    // the Downloads folder is there, empty.
    const QString downloads = DownloadHandler::defaultFolder();
    const QDir sandbox(m_sandbox->path());
    for (const QFileInfo &entry :
         sandbox.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Skipping the program folders keeps user-dirs.dirs, so defaultFolder still points into
        // the sandbox.
        if (UserFolders.contains(entry.fileName()))
            continue;
        // Only real folders are removed recursively. Links are removed with QFile::remove, so a
        // link a test planted goes without touching what it points at.
        QVERIFY(entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                    : QFile::remove(entry.filePath()));
    }
    // Recreated because the home folder holding it was deleted above.
    QVERIFY(QDir().mkpath(downloads));
    // Zoom starts from the default, whatever an earlier zoom test left.
    PageZoom::session().reset();

    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_view = new BrowserView(m_window.get());
    m_findBar = new FindBar(m_view, m_window.get());
    m_gauge = new QProgressBar(m_window.get());
    // The tests read the gauge as a percentage.
    m_gauge->setRange(0, 100);
    m_status = new QLabel(m_window.get());
    layout->addWidget(m_view, 1);
    layout->addWidget(m_findBar);
    layout->addWidget(m_status);
    layout->addWidget(m_gauge);
    // The handler reports progress in the gauge and the status label it is given.
    m_downloads = new DownloadHandler(m_window.get(), m_gauge, m_status);
    // Downloads started by any page of the view's profile reach this handler.
    m_downloads->watch(m_view->page()->profile());
    // Stands in for the file dialog. It records each suggested path and returns the next scripted
    // answer.
    m_downloads->setSaveAsQuestion([this](QWidget *, const QString &suggested) {
        m_offered << suggested;
        // A member who just presses Save takes what is offered.
        return m_chosen.isEmpty() ? suggested : m_chosen.takeFirst();
    });
    m_window->resize(800, 600);
    m_window->show();
    // Key clicks in the tests reach the view only once the window is exposed and active, so both
    // are awaited.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestBrowserFrame::cleanup()
{
    // Set before the window goes, so a slow download still under way is not left holding the
    // server thread.
    m_releaseSlow = true;
    // Destroys the window and every widget and handler parented to it.
    m_window.reset();
}

void TestBrowserFrame::open(const QString &path)
{
    // The spy exists before Navigate, so a load that finishes quickly is still caught.
    QSignalSpy loaded(m_view, &QWebEngineView::loadFinished);
    m_view->Navigate(m_site->origin() + path);
    QVERIFY(loaded.wait(20000));
    // The signal's only argument is the ok flag; a failed load fails the test.
    QVERIFY(loaded.first().first().toBool());
}

QVariant TestBrowserFrame::inPage(const QString &script, QWebEngineView *view)
{
    QVariant result;
    bool done = false;
    (view ? view : m_view)->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    // Spins the event loop for up to 10 seconds. If no answer comes, the invalid QVariant is
    // returned, which reads as 0, 0.0 or an empty string.
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

QStringList TestBrowserFrame::downloadsFolder() const
{
    // Only files are listed, hidden ones included, so a temporary name is seen but a folder is
    // not. QDir sorts by name, so race-data-2.csv comes before race-data.csv, since '-' sorts
    // before '.'.
    return QDir(DownloadHandler::defaultFolder()).entryList(QDir::Files | QDir::Hidden);
}

QString TestBrowserFrame::downloadsPath(const QString &name) const
{
    return QDir(DownloadHandler::defaultFolder()).filePath(name);
}

// Everything in the sandbox but the programs' own folders, links included, as paths
// relative to it.
QStringList TestBrowserFrame::sandboxEntries() const
{
    const QDir sandbox(m_sandbox->path());
    QStringList entries;
    // QDirIterator does not follow links unless asked, so a link is listed once and its target is
    // never walked.
    QDirIterator it(sandbox.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = sandbox.relativeFilePath(it.next());
        // Filters on the first path segment only, so everything under config, data, cache or
        // runtime goes unseen.
        if (!UserFolders.contains(entry.section(u'/', 0, 0)))
            entries << entry;
    }
    // Sorted so that comparisons do not depend on traversal order.
    entries.sort();
    return entries;
}

// As though the member clicked a link to the site's `path` on the page.
void TestBrowserFrame::clickLink(const QString &path)
{
    // The anchor is added and clicked by the page's own script, so the request starts from the
    // page. The path is put into the string literal as it is.
    inPage(QStringLiteral("{ const a = document.createElement('a'); a.href = '%1'; document.body.appendChild(a); "
                          "a.click(); }")
               .arg(path));
}

void TestBrowserFrame::downloadSavedAsServed_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("attachment") << QStringLiteral("csv") << QStringLiteral("race-data.csv")
                                << QByteArray(CsvBytes.data(), static_cast<qsizetype>(CsvBytes.size()));
    QTest::newRow("Japanese name") << QStringLiteral("pdf") << QStringLiteral("出馬表.pdf")
                                   << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // The notes link has no server-given name, only the download attribute.
    QTest::newRow("download link") << QStringLiteral("notes") << QStringLiteral("notes.txt")
                                   << QStringLiteral("メモ\n").toUtf8();
}

void TestBrowserFrame::downloadSavedAsServed()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    // QDesktopServices hands file URLs to outside's open slot instead of the desktop, so nothing
    // is launched; the handler is unset at the end.
    UrlCatcher outside;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &outside, "open");
    // One answer, for the open offer that follows a finished save.
    m_answers = {MessageDialog::Result::Yes}; // open it
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    // The link id is put in quotes for getElementById.
    inPage(QStringLiteral("document.getElementById(%1).click()").arg(QLatin1Char('\'') + link + QLatin1Char('\'')));
    QVERIFY(ended.wait(20000));
    const QString path = downloadsPath(name);
    // The save question was asked once, offering the Downloads folder and the served name.
    QCOMPARE(m_offered, QStringList {path});
    // downloadEnded carries the final path and whether the download succeeded.
    QCOMPARE(ended.first(), (QVariantList {path, true}));
    // Only the finished file is left; no temporary file remains.
    QCOMPARE(downloadsFolder(), QStringList {name});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QCOMPARE(m_status->text(), QStringLiteral("ダウンロードが完了しました: ") + name);
    // The gauge goes back to 0 once nothing is under way.
    QCOMPARE(m_gauge->value(), 0);
    // Then the offer to open it, answered yes: the file goes to its own program. Return
    // alone would not have opened it.
    QTRY_COMPARE(outside.opened, QList<QUrl> {QUrl::fromLocalFile(path)});
    // The open offer is the only message of the run.
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first().type, MessageDialog::Type::Confirmation);
    QVERIFY(m_questions.first().text.contains(name));
    QCOMPARE(m_questions.first().defaultButton, MessageDialog::Result::No);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestBrowserFrame::saveDialogOffersTheDownloadsFolder_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::newRow("the server's name") << QStringLiteral("/files/data.csv") << QStringLiteral("race-data.csv");
    // The server's name never picks the folder: Return in the dialog saves in Downloads.
    QTest::newRow("a name that points into the autostart folder")
        << namedFile(QStringLiteral("../.config/autostart/evil.desktop"), DesktopEntry)
        << QStringLiteral("evil.desktop");
}

// The /home/.config/autostart folder is created so the test shows that nothing lands in it.
void TestBrowserFrame::saveDialogOffersTheDownloadsFolder()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    // A home as the desktop keeps it, with the folder of what it starts at log-in.
    QVERIFY(QDir().mkpath(m_sandbox->path() + QStringLiteral("/home/.config/autostart")));
    // The system's own dialog, in Japanese as the program shows it.
    Application::translateQtDialogs();
    // An empty hook leaves the handler to show a real QFileDialog.
    m_downloads->setSaveAsQuestion({});
    open(QStringLiteral("/page"));
    QString caption, folder, offeredName, saveButton;
    // The modal watcher is armed before the click, so it is waiting when the dialog appears, for
    // up to 20 seconds.
    withModal<QFileDialog>(
        this,
        [&](QFileDialog *dialog) {
            caption = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            // The name field is found by its object name.
            offeredName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            QPushButton *save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
            QVERIFY(save);
            saveButton = save->text();
            save->click(); // as the member does
        },
        20000);
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    clickLink(link);
    QVERIFY(ended.wait(20000));
    QCOMPARE(caption, QStringLiteral("名前を付けて保存"));
    QCOMPARE(folder, DownloadHandler::defaultFolder());
    QCOMPARE(offeredName, name);
    QVERIFY2(saveButton.contains(QStringLiteral("保存")), qPrintable(saveButton));
    QCOMPARE(ended.first(), (QVariantList {downloadsPath(name), true}));
    // The autostart folder exists but stays empty. The file is only in Downloads, under its last
    // name segment.
    QCOMPARE(
        sandboxEntries(),
        (QStringList {QStringLiteral("home"), QStringLiteral("home/.config"), QStringLiteral("home/.config/autostart"),
                      QStringLiteral("home/ダウンロード"), QStringLiteral("home/ダウンロード/") + name}));
}

void TestBrowserFrame::serverNameSavedAsPlainName_data()
{
    QTest::addColumn<QString>("served");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("program"); // then only its folder is opened
    const QByteArray data = "data\n";
    // From home/ダウンロード, two levels up would be the sandbox root; only the last segment, x, is
    // kept.
    QTest::newRow("two folders up") << QStringLiteral("../../x") << data << QStringLiteral("x") << false;
    // An absolute path also keeps only its last segment.
    QTest::newRow("an absolute path") << m_sandbox->path() + QStringLiteral("/elsewhere/abs.txt") << data
                                      << QStringLiteral("abs.txt") << false;
    QTest::newRow("folders") << QStringLiteral("a/b/c.txt") << data << QStringLiteral("c.txt") << false;
    // Backslashes count as separators too, leaving win.txt.
    QTest::newRow("backslashes") << QStringLiteral("..\\..\\win.txt") << data << QStringLiteral("win.txt") << false;
    // A .desktop name counts as a program, so Yes opens the folder rather than the file.
    QTest::newRow("an autostart entry") << QStringLiteral("../.config/autostart/evil.desktop") << DesktopEntry
                                        << QStringLiteral("evil.desktop") << true;
    // Newline, ESC and BEL are dropped: line\nbreak\x1b\a.txt becomes linebreak.txt.
    QTest::newRow("control characters") << QStringLiteral("line\nbreak\x1b\a.txt") << data
                                        << QStringLiteral("linebreak.txt") << false;
    // Reads as "reportpotksed.txt" with the override in place.
    QTest::newRow("a desktop entry disguised")
        << QStringLiteral("report\u202Etxt.desktop") << DesktopEntry << QStringLiteral("reporttxt.desktop") << true;
    // Each 馬 is 3 UTF-8 bytes, so 100 of them plus .txt make 304 bytes. 83 plus .txt make 253, and
    // 84 would make 256, which is past the 255-byte name limit common on Linux file systems.
    QTest::newRow("a 300-byte Japanese name") << QStringLiteral("馬").repeated(100) + QStringLiteral(".txt") << data
                                              << QStringLiteral("馬").repeated(83) + QStringLiteral(".txt") << false;
    // A name of only dots falls back to the same word the Downloads folder is named with.
    QTest::newRow("only dots") << QStringLiteral("....") << data << QStringLiteral("ダウンロード") << false;
}

void TestBrowserFrame::serverNameSavedAsPlainName()
{
    QFETCH(QString, served);
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    QFETCH(bool, program);
    UrlCatcher outside;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &outside, "open");
    // The same Yes opens the folder for a program and the file otherwise.
    m_answers = {MessageDialog::Result::Yes}; // open it
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    clickLink(namedFile(served, body));
    QVERIFY(ended.wait(20000));

    // Offered in the Downloads folder under a plain name, and saved there, nowhere else.
    const QString path = downloadsPath(name);
    QCOMPARE(m_offered, QStringList {path});
    QCOMPARE(ended.first(), (QVariantList {path, true}));
    // Only home, Downloads and the one file exist: nothing reached the sandbox root, an absolute
    // path or autostart.
    QCOMPARE(sandboxEntries(),
             (QStringList {QStringLiteral("home"), QStringLiteral("home/ダウンロード"),
                           QStringLiteral("home/ダウンロード/") + name}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);

    // The question after the save says what a "yes" does, and Return says no.
    QTRY_COMPARE(m_questions.size(), 1);
    const Question question = m_questions.first();
    QCOMPARE(question.type, MessageDialog::Type::Confirmation);
    QCOMPARE(question.defaultButton, MessageDialog::Result::No);
    QVERIFY2(question.text.startsWith(QStringLiteral("「%1」を保存しました。").arg(name)), qPrintable(question.text));
    // For a program, Yes opens the Downloads folder, not the file.
    if (program) {
        QVERIFY2(question.text.contains(QStringLiteral("フォルダーを開きますか")), qPrintable(question.text));
        QTRY_COMPARE(outside.opened, QList<QUrl> {QUrl::fromLocalFile(DownloadHandler::defaultFolder())});
    } else {
        QVERIFY2(question.text.contains(QStringLiteral("ファイルを開きますか")), qPrintable(question.text));
        QTRY_COMPARE(outside.opened, QList<QUrl> {QUrl::fromLocalFile(path)});
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestBrowserFrame::programsAreToldFromData_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executeBit");
    QTest::addColumn<bool>("program");
    // The first 4096 bytes of the system shell give real machine code without building anything.
    QFile shell(QStringLiteral("/bin/sh"));
    QVERIFY(shell.open(QIODevice::ReadOnly));
    const QByteArray machineCode = shell.read(4096);
    // Explicit lengths keep the bytes after the first NUL, where the char pointer constructor
    // would stop.
    const QByteArray zip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
    // Same reason: the bytes contain NULs.
    const QByteArray windowsProgram("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff", 14);
    const QByteArray text = "text\n";

    QTest::newRow("desktop entry") << QStringLiteral("evil.desktop") << DesktopEntry << false << true;
    // No telling extension, so content alone must mark it.
    QTest::newRow("desktop entry without its extension") << QStringLiteral("readme") << DesktopEntry << false << true;
    QTest::newRow("shell script") << QStringLiteral("setup.sh") << text << false << true;
    // Again no extension; the leading #! line must mark it as a program.
    QTest::newRow("script without its extension")
        << QStringLiteral("setup") << QByteArray("#!/bin/sh\nrm -rf ~\n") << false << true;
    QTest::newRow("Python") << QStringLiteral("tool.py") << text << false << true;
    QTest::newRow("Perl") << QStringLiteral("tool.pl") << text << false << true;
    QTest::newRow("JavaScript") << QStringLiteral("tool.js") << text << false << true;
    // Machine code with neither a telling name nor an execute bit still counts.
    QTest::newRow("program without a name or an execute bit")
        << QStringLiteral("race-viewer") << machineCode << false << true;
    QTest::newRow("shared library") << QStringLiteral("libodds.so") << machineCode << false << true;
    QTest::newRow("AppImage") << QStringLiteral("Viewer.AppImage") << machineCode << false << true;
    QTest::newRow("Windows program") << QStringLiteral("setup.exe") << windowsProgram << false << true;
    QTest::newRow("Windows installer") << QStringLiteral("setup.msi") << text << false << true;
    QTest::newRow("batch file") << QStringLiteral("run.bat") << text << false << true;
    // The upper-case extension still counts, so the extension check must ignore case.
    QTest::newRow("command script") << QStringLiteral("run.CMD") << text << false << true;
    QTest::newRow("PowerShell") << QStringLiteral("run.ps1") << text << false << true;
    QTest::newRow("screen saver") << QStringLiteral("odds.scr") << windowsProgram << false << true;
    QTest::newRow("shortcut") << QStringLiteral("odds.lnk") << text << false << true;
    QTest::newRow("internet shortcut") << QStringLiteral("odds.url") << text << false << true;
    QTest::newRow("VBScript") << QStringLiteral("odds.vbs") << text << false << true;
    QTest::newRow("registry entries") << QStringLiteral("odds.reg") << text << false << true;
    // The same bytes as the ZIP row, which is not a program, so the .jar extension decides here.
    QTest::newRow("Java archive") << QStringLiteral("odds.jar") << zip << false << true;
    QTest::newRow("Java Web Start") << QStringLiteral("odds.jnlp") << QByteArray("<?xml version=\"1.0\"?><jnlp/>")
                                    << false << true;
    // Same name and content as the text row below; only the execute bit differs.
    QTest::newRow("execute bit on a text file") << QStringLiteral("notes.txt") << text << true << true;

    // Contains every byte value, yet the row expects data, not a program.
    const QByteArray csv(CsvBytes.data(), static_cast<qsizetype>(CsvBytes.size()));
    QTest::newRow("CSV") << QStringLiteral("race-data.csv") << csv << false << false;
    QTest::newRow("PDF") << QStringLiteral("出馬表.pdf") << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") << false
                         << false;
    QTest::newRow("text") << QStringLiteral("notes.txt") << text << false << false;
    QTest::newRow("text without an extension") << QStringLiteral("notes") << text << false << false;
    QTest::newRow("JSON") << QStringLiteral("odds.json") << QByteArray("{\"odds\": [2.4, 3.1]}") << false << false;
    QTest::newRow("picture") << QStringLiteral("paddock.png") << QByteArray("\x89PNG\r\n\x1a\n", 8) << false << false;
    QTest::newRow("ZIP archive") << QStringLiteral("data.zip") << zip << false << false;
}

void TestBrowserFrame::programsAreToldFromData()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executeBit);
    QFETCH(bool, program);
    // The folder and its file go when folder leaves scope.
    QTemporaryDir folder;
    QFile file(folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Comparing the count fails the row on a short write.
    QCOMPARE(file.write(content), content.size());
    file.close();
    // Permissions are set outright, so the umask plays no part; only the row's executeBit adds the
    // owner execute bit.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executeBit)
        permissions |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
    // Judged from the file on disk alone, with no download involved.
    QCOMPARE(DownloadHandler::runsAsProgram(file.fileName()), program);
}

void TestBrowserFrame::linkAtTheTemporaryNameIsNotFollowed_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("dangling");
    // The .part name is the handler's own temporary name, as the row says.
    QTest::newRow("dangling link at our temporary name") << QStringLiteral("race-data.csv.part") << true;
    // The .part.download name is the engine's, as the row says.
    QTest::newRow("dangling link at the engine's") << QStringLiteral("race-data.csv.part.download") << true;
    QTest::newRow("link to a file at our temporary name") << QStringLiteral("race-data.csv.part") << false;
}

void TestBrowserFrame::linkAtTheTemporaryNameIsNotFollowed()
{
    QFETCH(QString, linkName);
    QFETCH(bool, dangling);
    // Planted where the download's data would go first, pointing at a file the desktop
    // would run.
    const QString target = m_sandbox->path() + QStringLiteral("/home/.config/autostart/planted.desktop");
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    // Dangling rows leave the target absent. The other row gives it known content to compare
    // afterwards.
    if (!dangling) {
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept\n");
    }
    const QString link = downloadsPath(linkName);
    // Creates the link at link, pointing at target.
    QVERIFY(QFile::link(target, link));
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    inPage(QStringLiteral("document.getElementById('csv').click()"));
    QVERIFY(ended.wait(20000));

    // The download still ends under its own name, with the full served bytes.
    QCOMPARE(ended.first(), (QVariantList {downloadsPath(QStringLiteral("race-data.csv")), true}));
    QFile saved(downloadsPath(QStringLiteral("race-data.csv")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray(CsvBytes.data(), static_cast<qsizetype>(CsvBytes.size())));
    // The link is as it was, and nothing was written where it points.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    if (dangling) {
        QVERIFY(!QFileInfo::exists(target));
    } else {
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("kept\n"));
    }
    // Expected entries: the link stays in Downloads next to the saved file, and planted.desktop
    // appears only if it was made beforehand.
    QCOMPARE(
        sandboxEntries(),
        (QStringList {QStringLiteral("home"), QStringLiteral("home/.config"), QStringLiteral("home/.config/autostart")}
         + (dangling ? QStringList() : QStringList {QStringLiteral("home/.config/autostart/planted.desktop")})
         + QStringList {QStringLiteral("home/ダウンロード"), QStringLiteral("home/ダウンロード/race-data.csv"),
                        QStringLiteral("home/ダウンロード/") + linkName}));
}

void TestBrowserFrame::logShowsNoQuery()
{
    // The home address carries the password in its query; any address may carry the
    // member's values there, or in its fragment.
    QLoggingCategory::setFilterRules(QStringLiteral("pelorin.*.debug=true"));
    logLines.clear();
    // The previous handler is kept, both for forwarding and for putting back.
    previousLogHandler = qInstallMessageHandler(keepLogLine);
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    // The query holds a user and a password, and the fragment a PIN.
    clickLink(QStringLiteral("/files/data.csv?user=member&pass=s3cret-pass#pin=4321"));
    // The result is kept and checked only after the handler is restored, since a failing QVERIFY
    // returns at once and would leave keepLogLine installed.
    const bool saved = ended.wait(20000);
    // Waits for the open offer, so all lines up to the end of the download are captured.
    QTRY_COMPARE(m_questions.size(), 1);
    qInstallMessageHandler(previousLogHandler);
    // An empty rule string clears the rules set above.
    QLoggingCategory::setFilterRules(QString());

    QVERIFY(saved);
    const QString log = logLines.join(u'\n');
    // The download was logged, its address with it, but neither query nor fragment.
    QVERIFY2(log.contains(m_site->origin() + QStringLiteral("/files/data.csv")), qPrintable(log));
    // member is the user parameter's value, so it must not appear either.
    QVERIFY2(!log.contains(QStringLiteral("s3cret-pass")) && !log.contains(QStringLiteral("4321"))
                 && !log.contains(QStringLiteral("member")),
             qPrintable(log));
}

void TestBrowserFrame::existingFileReplacedOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("replace") << true;
    QTest::newRow("keep, save under another name") << false;
}

void TestBrowserFrame::existingFileReplacedOnlyWhenAllowed()
{
    QFETCH(bool, replace);
    // Holds old data before the download starts.
    const QString existing = downloadsPath(QStringLiteral("race-data.csv"));
    const QString other = downloadsPath(QStringLiteral("race-data-2.csv"));
    QFile old(existing);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old data\n");
    old.close();
    // The first save answer is the existing name, which leads to the replace question. If that is
    // refused, the question is asked again and other is chosen.
    m_chosen = {existing, other};
    // With replace, the answers are Yes to replace and No to the open offer. Without it, No keeps
    // the old file and the second No answers the open offer for race-data-2.csv.
    m_answers = {replace ? MessageDialog::Result::Yes : MessageDialog::Result::No, MessageDialog::Result::No};
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    inPage(QStringLiteral("document.getElementById('csv').click()"));
    QVERIFY(ended.wait(20000));

    // The first question is always the replace question.
    QCOMPARE(m_questions.first().type, MessageDialog::Type::Confirmation);
    QVERIFY(m_questions.first().text.contains(QStringLiteral("race-data.csv")));
    const auto contents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray served(CsvBytes.data(), static_cast<qsizetype>(CsvBytes.size()));
    if (replace) {
        // Replacing means the save question was asked only once.
        QCOMPARE(m_offered.size(), 1);
        QCOMPARE(contents(existing), served);
        QCOMPARE(downloadsFolder(), QStringList {QStringLiteral("race-data.csv")});
    } else {
        // Asked again, starting from the name that was refused.
        QCOMPARE(m_offered, (QStringList {existing, existing}));
        QCOMPARE(contents(existing), QByteArray("old data\n"));
        QCOMPARE(contents(other), served);
        // Sorted by name: '-' comes before '.', so race-data-2.csv is listed first.
        QCOMPARE(downloadsFolder(), (QStringList {QStringLiteral("race-data-2.csv"), QStringLiteral("race-data.csv")}));
    }
}

void TestBrowserFrame::downloadRefusedAtTheQuestion()
{
    // One empty answer refuses the first save. Later save questions take the suggestion because
    // the list is empty by then.
    m_chosen = {QString()};
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    inPage(QStringLiteral("document.getElementById('csv').click()"));
    QVERIFY(ended.wait(20000));
    // A refused download ends with an empty path and false.
    QCOMPARE(ended.first(), (QVariantList {QString(), false}));
    QCOMPARE(m_status->text(), QStringLiteral("ダウンロードを中止しました: race-data.csv"));
    // The refused download is not counted as under way.
    QCOMPARE(m_downloads->downloadsUnderWay(), 0);
    // The page is still there and takes the next download.
    QCOMPARE(inPage(QStringLiteral("document.title")).toString(), QStringLiteral("出馬表"));
    inPage(QStringLiteral("document.getElementById('notes').click()"));
    QVERIFY(ended.wait(20000));
    QCOMPARE(downloadsFolder(), QStringList {QStringLiteral("notes.txt")});
    // Only the open offer for notes.txt was shown, answered Ok since no answers were scripted; the
    // refusal showed nothing.
    QTRY_COMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first().type, MessageDialog::Type::Confirmation);
}

void TestBrowserFrame::downloadCancelledMidwayLeavesNothing()
{
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    inPage(QStringLiteral("document.getElementById('slow').click()"));
    // The first part has arrived: the gauge and the text show it, the data sits under a
    // name of its own.
    QTRY_VERIFY_WITH_TIMEOUT(m_gauge->value() > 0, 20000);
    QVERIFY(m_gauge->value() < 100);
    QVERIFY2(m_status->text().startsWith(QStringLiteral("ダウンロード中: slow.bin（")), qPrintable(m_status->text()));
    // The final name does not exist yet, but something sits in the folder under a temporary name.
    QVERIFY(!QFileInfo::exists(downloadsPath(QStringLiteral("slow.bin"))));
    QVERIFY(!downloadsFolder().isEmpty());

    // The member cancels from the gauge's menu.
    const QList<QAction *> actions = m_gauge->actions();
    QCOMPARE(actions.size(), 1);
    QVERIFY(actions.first()->isEnabled());
    actions.first()->trigger();
    // Waits up to 20 seconds for the download to end.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    // The chosen path is still reported, with false.
    QCOMPARE(ended.first(), (QVariantList {downloadsPath(QStringLiteral("slow.bin")), false}));
    // Retried, since the temporary file may be removed after the signal.
    QTRY_COMPARE(downloadsFolder(), QStringList());
    QCOMPARE(m_status->text(), QStringLiteral("ダウンロードを中止しました: slow.bin"));
    QCOMPARE(m_gauge->value(), 0);
    // Once nothing is under way, the cancel action is disabled.
    QVERIFY(!actions.first()->isEnabled());
    // A cancel by the member shows no message.
    QVERIFY(m_questions.isEmpty());
}

void TestBrowserFrame::downloadCutShortLeavesNothing()
{
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    inPage(QStringLiteral("document.getElementById('broken').click()"));
    // 30 seconds, for the engine to notice the response ended short.
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.first(), (QVariantList {downloadsPath(QStringLiteral("broken.bin")), false}));
    QCOMPARE(downloadsFolder(), QStringList());
    QCOMPARE(m_status->text(), QStringLiteral("ダウンロードできませんでした: broken.bin"));
    QCOMPARE(m_questions.size(), 1);
    // A failed download shows an error, whose first line names the file.
    QCOMPARE(m_questions.first().type, MessageDialog::Type::Error);
    QVERIFY2(m_questions.first().text.startsWith(QStringLiteral("「broken.bin」をダウンロードできませんでした。\r\n")),
             qPrintable(m_questions.first().text));
}

void TestBrowserFrame::finalNameTakenMidwayLeavesNothing()
{
    open(QStringLiteral("/page"));
    QSignalSpy ended(m_downloads, &DownloadHandler::downloadEnded);
    inPage(QStringLiteral("document.getElementById('slow').click()"));
    QTRY_VERIFY_WITH_TIMEOUT(m_gauge->value() > 0, 20000);
    // After the member chose the name, a folder took it: the data, complete, cannot
    // have that name.
    QVERIFY(QDir().mkdir(downloadsPath(QStringLiteral("slow.bin"))));
    // Releasing lets the remaining bytes arrive, which brings the move to the final name.
    m_releaseSlow = true;
    QVERIFY(ended.wait(20000));

    QCOMPARE(ended.first(), (QVariantList {downloadsPath(QStringLiteral("slow.bin")), false}));
    // No temporary file stays behind; the folder is left as it is.
    QCOMPARE(sandboxEntries(),
             (QStringList {QStringLiteral("home"), QStringLiteral("home/ダウンロード"),
                           QStringLiteral("home/ダウンロード/slow.bin")}));
    QVERIFY(QFileInfo(downloadsPath(QStringLiteral("slow.bin"))).isDir());
    QCOMPARE(m_status->text(), QStringLiteral("ダウンロードできませんでした: slow.bin"));
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions.first().type, MessageDialog::Type::Error);
    // The second line gives the reason: the downloaded file could not be given its name.
    QCOMPARE(m_questions.first().text,
             QStringLiteral("「slow.bin」をダウンロードできませんでした。\r\n"
                            "ダウンロードしたファイルに名前を付けられませんでした。"));
    // The failed download is no longer counted as under way.
    QCOMPARE(m_downloads->downloadsUnderWay(), 0);
}

void TestBrowserFrame::windowClosedMidwayLeavesNothing()
{
    open(QStringLiteral("/page"));
    inPage(QStringLiteral("document.getElementById('slow').click()"));
    QTRY_VERIFY_WITH_TIMEOUT(m_gauge->value() > 0, 20000);
    QVERIFY(!downloadsFolder().isEmpty());
    // The window goes, and its download handler with it, while the data still comes in.
    // A popup still open keeps the session, the download's with it, going.
    BrowserView stillOpen;
    m_window.reset();
    // The handler was a child of the window and went with it.
    m_downloads = nullptr;
    // Lets the remaining data flow with no handler left to take it.
    m_releaseSlow = true;
    // Retried for up to 10 seconds until the temporary file is gone and Downloads is empty.
    QTRY_COMPARE_WITH_TIMEOUT(sandboxEntries(),
                              (QStringList {QStringLiteral("home"), QStringLiteral("home/ダウンロード")}), 10000);
    // And nothing comes back once the engine has let go of the download.
    QTest::qWait(2000);
    QCOMPARE(sandboxEntries(), (QStringList {QStringLiteral("home"), QStringLiteral("home/ダウンロード")}));
}

void TestBrowserFrame::printsToPdf()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The PDF is read back as text with pdftotext, so the test fails early if it is missing.
    QVERIFY2(!pdftotext.isEmpty(), "pdftotext (poppler-utils) is needed: scripts/setup installs it");
    open(QStringLiteral("/page"));
    // Reports progress in the shared status label.
    PagePrinter printer(m_view, m_status);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("page.pdf"));
    // Ownership of the printer passes into print.
    auto pdf = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pdf->setOutputFormat(QPrinter::PdfFormat);
    pdf->setOutputFileName(file);
    QSignalSpy printed(&printer, &PagePrinter::printed);
    // Returns true when the print has started.
    QVERIFY(printer.print(std::move(pdf)));
    QCOMPARE(m_status->text(), QStringLiteral("印刷しています…"));
    // One print at a time.
    QVERIFY(!printer.print(std::make_unique<QPrinter>()));
    // printed carries whether the print succeeded, checked just below.
    QVERIFY(printed.wait(30000));
    QCOMPARE(printed.first().first().toBool(), true);
    QCOMPARE(m_status->text(), QStringLiteral("印刷しました。"));

    QProcess text;
    // -f 1 -l 1 reads only the first page, -enc UTF-8 keeps the Japanese, and - writes the text to
    // standard output.
    text.start(pdftotext,
               {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    const QString firstPage = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(firstPage.contains(QStringLiteral("出馬表 第1レース")), qPrintable(firstPage));
    QVERIFY2(firstPage.contains(QStringLiteral("カゼノオー")), qPrintable(firstPage));
}

void TestBrowserFrame::findCountsMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("matches");
    QTest::addColumn<QString>("shown");
    // Two standalone occurrences plus the one inside カゼノオーカン make 3.
    QTest::newRow("a horse's name") << QStringLiteral("カゼノオー") << 3 << QStringLiteral("3 件中 1 件目");
    // Derby and DERBY both match derby, making 2.
    QTest::newRow("letter case is not told apart") << QStringLiteral("derby") << 2 << QStringLiteral("2 件中 1 件目");
    // No match, so no position is shown.
    QTest::newRow("not on the page") << QStringLiteral("ウマナミ") << 0 << QStringLiteral("見つかりません");
}

void TestBrowserFrame::findCountsMatches()
{
    QFETCH(QString, text);
    QFETCH(int, matches);
    QFETCH(QString, shown);
    open(QStringLiteral("/page"));
    // Focus goes to the page first, so Ctrl+F reaches the view's focus proxy as a member's key
    // press would.
    m_view->focusPage();
    QTRY_VERIFY(m_view->focusProxy() && m_view->focusProxy()->hasFocus());
    QTest::keyClick(m_view->focusProxy(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(m_findBar->isVisible());
    // Opening the bar moves focus into its field, so typing goes there.
    QVERIFY(m_findBar->field()->hasFocus());
    QSignalSpy shownSpy(m_findBar, &FindBar::resultShown);
    typeText(m_findBar->field(), text);
    // Waits for a result and for the shown text, since an earlier result may arrive before the
    // final count.
    QTRY_VERIFY_WITH_TIMEOUT(!shownSpy.isEmpty() && m_findBar->countText() == shown, 10000);
    QCOMPARE(m_findBar->matchCount(), matches);
    // The first match is active when there is any; otherwise 0.
    QCOMPARE(m_findBar->activeMatch(), matches > 0 ? 1 : 0);
}

void TestBrowserFrame::findStepsAndCloses()
{
    open(QStringLiteral("/page"));
    // Opened directly, without Ctrl+F.
    m_findBar->openBar();
    typeText(m_findBar->field(), QStringLiteral("カゼノオー"));
    QTRY_COMPARE(m_findBar->countText(), QStringLiteral("3 件中 1 件目"));
    // Return steps forward 1→2→3 and wraps to 1. Shift+Return steps back to 3, Shift+F3 back to 2,
    // and F3 forward to 3; the count stays 3 throughout.
    const QList<std::pair<std::function<void()>, int>> steps = {
        {[this] { QTest::keyClick(m_findBar->field(), Qt::Key_Return); }, 2},
        {[this] { QTest::keyClick(m_findBar->field(), Qt::Key_Return); }, 3},
        {[this] { QTest::keyClick(m_findBar->field(), Qt::Key_Return); }, 1}, // round again
        {[this] { QTest::keyClick(m_findBar->field(), Qt::Key_Return, Qt::ShiftModifier); }, 3},
        {[this] { QTest::keyClick(m_findBar->field(), Qt::Key_F3, Qt::ShiftModifier); }, 2},
        {[this] { QTest::keyClick(m_findBar->field(), Qt::Key_F3); }, 3},
    };
    for (const auto &[press, active] : steps) {
        press();
        QTRY_COMPARE(m_findBar->activeMatch(), active);
        QCOMPARE(m_findBar->matchCount(), 3);
    }
    // Esc closes the bar and gives the page the keys again: the next key reaches the
    // page's own script.
    QTest::keyClick(m_findBar->field(), Qt::Key_Escape);
    // Esc hides the bar at once.
    QVERIFY(!m_findBar->isVisible());
    QTRY_VERIFY(m_view->focusProxy()->hasFocus());
    QTest::keyClick(m_view->focusProxy(), Qt::Key_A);
    QTRY_COMPARE(inPage(QStringLiteral("window.keys.join(',')")).toString(), QStringLiteral("a"));
    // F3 does nothing while the bar is closed.
    QSignalSpy shown(m_findBar, &FindBar::resultShown);
    QTest::keyClick(m_view->focusProxy(), Qt::Key_F3);
    QTRY_COMPARE(inPage(QStringLiteral("window.keys.join(',')")).toString(), QStringLiteral("a,F3"));
    QVERIFY(shown.isEmpty());
    QVERIFY(!m_findBar->isVisible());
}

void TestBrowserFrame::zoomKeysAndWheel_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<int>("wheel"); // notches with Ctrl held, after the keys
    QTest::addColumn<qreal>("factor");
    // One step in from 1.0 gives 1.1.
    QTest::newRow("Ctrl+plus") << QList<QKeyCombination> {Qt::CTRL | Qt::Key_Plus} << 0 << 1.1;
    // On a Japanese keyboard '+' is Shift+';', so both Ctrl+; and Ctrl+Shift+plus zoom in. Two
    // steps go 1.0→1.1→1.25.
    QTest::newRow("Ctrl+plus twice, Japanese keyboard")
        << QList<QKeyCombination> {Qt::CTRL | Qt::Key_Semicolon, Qt::CTRL | Qt::SHIFT | Qt::Key_Plus} << 0 << 1.25;
    QTest::newRow("Ctrl+minus") << QList<QKeyCombination> {Qt::CTRL | Qt::Key_Minus} << 0 << 0.9;
    // Two steps in, then Ctrl+0 brings the zoom back to 1.0.
    QTest::newRow("Ctrl+0 after zooming")
        << QList<QKeyCombination> {Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_0} << 0 << 1.0;
    // The wheel uses the same steps as the keys: two notches up give 1.25, one down gives 0.9.
    QTest::newRow("wheel up two notches") << QList<QKeyCombination> {} << 2 << 1.25;
    QTest::newRow("wheel down one notch") << QList<QKeyCombination> {} << -1 << 0.9;
}

void TestBrowserFrame::zoomKeysAndWheel()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(int, wheel);
    QFETCH(qreal, factor);
    // Attached before loading, so the page shows the session's factor from the start.
    PageZoom::session().attach(m_view);
    open(QStringLiteral("/page"));
    // The width at zoom 1.0, for comparing after zooming.
    const int width = inPage(QStringLiteral("window.innerWidth")).toInt();
    // A ratio of 1.0 at the start makes the ratio equal the factor after zooming.
    QCOMPARE(pixelRatio(), 1.0);
    QWidget *page = m_view->focusProxy();
    for (const QKeyCombination key : keys)
        QTest::keyClick(page, key.key(), key.keyboardModifiers());
    for (int notch = 0; notch < std::abs(wheel); ++notch) {
        const QPoint at(100, 100);
        // An angle delta of 120 is one wheel notch in Qt, sent with Ctrl held and no scroll phase.
        QWheelEvent event(at, page->mapToGlobal(at), QPoint(), QPoint(0, wheel > 0 ? 120 : -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        // Sent synchronously, so the factor is already updated when the loop ends.
        QCoreApplication::sendEvent(page, &event);
    }
    // The session's factor is compared exactly to the row's value.
    QCOMPARE(PageZoom::session().factor(), factor);
    // The page's own pixels follow: it sees a larger device pixel ratio and a narrower
    // window in CSS pixels.
    QTRY_VERIFY(std::abs(pixelRatio() - factor) < 0.001);
    // One pixel of rounding is allowed: for example, a width of 780 at 1.25 becomes 624.
    QTRY_VERIFY(std::abs(inPage(QStringLiteral("window.innerWidth")).toInt() - width / factor) <= 1);
}

void TestBrowserFrame::zoomHoldsForTheSession()
{
    PageZoom::session().attach(m_view);
    open(QStringLiteral("/page"));
    QTest::keyClick(m_view->focusProxy(), Qt::Key_Plus, Qt::ControlModifier);
    // One step in from 1.0 gives 1.1.
    QTRY_VERIFY(std::abs(pixelRatio() - 1.1) < 0.001);
    // Another page, of another origin.
    LoopbackServer other;
    other.server().Get("/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body>other</body></html>", "text/html");
    });
    other.start();
    QSignalSpy loaded(m_view, &QWebEngineView::loadFinished);
    m_view->Navigate(other.origin() + QStringLiteral("/"));
    QVERIFY(loaded.wait(20000));
    // The zoom is kept across origins: the factor belongs to the session, not to the site.
    QVERIFY(std::abs(pixelRatio() - 1.1) < 0.001);

    // A window opened later in this run starts at the same size, and zooming there
    // zooms here too.
    QWebEngineView second;
    second.resize(400, 300);
    second.show();
    // A plain web view joins the session after zooming has already happened.
    PageZoom::session().attach(&second);
    QSignalSpy secondLoaded(&second, &QWebEngineView::loadFinished);
    second.load(QUrl(m_site->origin() + QStringLiteral("/page")));
    QVERIFY(secondLoaded.wait(20000));
    // The new view starts at the session's 1.1.
    QVERIFY(std::abs(pixelRatio(&second) - 1.1) < 0.001);
    // Zooming through the session moves both views from 1.1 to 1.25.
    PageZoom::session().zoomIn();
    QTRY_VERIFY(std::abs(pixelRatio(&second) - 1.25) < 0.001);
    QTRY_VERIFY(std::abs(pixelRatio() - 1.25) < 0.001);
}

// Creates the application, calls initMain before it, and runs the private slots as tests.
QTEST_MAIN(TestBrowserFrame)
#include "TestBrowserFrame.moc"
