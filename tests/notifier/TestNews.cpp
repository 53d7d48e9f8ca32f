#include "AlertLinkText.h"
#include "AlertWindow.h"
#include "Cp932.h"
#include "LogCapture.h"
#include "LoopbackServer.h"
#include "MessageDialog.h"
#include "NewsTestForm.h"
#include "Origins.h"
#include "PollExchange.h"
#include "PrivateDisplay.h"
#include "Texts.h"
#include "UserSandbox.h"
#include "platform/Platform.h"
#include "platform/StartupShortcut.h"
#include "uniPelorinNews.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

using NewsValues = QMap<QString, QString>;

namespace {

const QString DefaultStamp = QStringLiteral("2011/01/01 00:00:00");

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

// The service's data-update log on a loopback server: the reply each test sets, with
// optional validators, and every request as it came. Ranges are answered as a static
// file's server answers them, unless the test has the server ignore them, cut the reply
// short, or hold every request unanswered until it lets them go.
class LogServer
{
public:
    struct Request
    {
        std::string path;
        std::string ifNoneMatch;
        std::string ifModifiedSince;
        std::string range;
    };
    enum class Cut
    {
        None,
        AnnouncedLength, // 9 bytes of the announced length, then the connection closes
        ChunkedPart, // a range's part in chunks, closed inside the first one
    };

    LogServer()
    {
        m_server.server().Get(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res) {
            const int now = ++m_inFlight;
            int seen = m_maxInFlight.load();
            while (now > seen && !m_maxInFlight.compare_exchange_weak(seen, now)) { }
            std::string body;
            int status = 200;
            std::string etag;
            std::string lastModified;
            int delay = 0;
            bool ignoreRanges = false;
            Cut cut = Cut::None;
            std::string contentRange;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back({req.path, req.get_header_value("If-None-Match"),
                                      req.get_header_value("If-Modified-Since"), req.get_header_value("Range")});
                body = m_body;
                status = m_status;
                etag = m_etag;
                lastModified = m_lastModified;
                delay = m_delayMs;
                ignoreRanges = m_ignoreRanges;
                cut = m_cut;
                contentRange = m_contentRange;
            }
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            {
                std::unique_lock lock(m_mutex);
                m_released.wait(lock, [this] { return !m_hold; });
            }
            if (!etag.empty())
                res.set_header("ETag", etag);
            if (!lastModified.empty())
                res.set_header("Last-Modified", lastModified);
            // The ETag decides where there is one, as with most servers; else the date.
            const bool unchanged = etag.empty()
                ? !lastModified.empty() && req.get_header_value("If-Modified-Since") == lastModified
                : req.get_header_value("If-None-Match") == etag;
            if (unchanged) {
                res.status = 304;
            } else if (cut != Cut::None) {
                answerCut(req, res, body, cut);
            } else if (!contentRange.empty()) {
                // The body as the part the header names, whatever part was asked for.
                const_cast<httplib::Request &>(req).ranges.clear();
                res.status = 206;
                res.set_header("Content-Range", contentRange);
                res.set_content(body, "text/plain");
            } else {
                if (ignoreRanges)
                    const_cast<httplib::Request &>(req).ranges.clear(); // as a server that knows none
                // Left unset, a 200 becomes httplib's own answer to a range: 206 and the part.
                if (status != 200 || ignoreRanges)
                    res.status = status;
                res.set_content(body, "text/plain");
            }
            --m_inFlight;
            ++m_answered;
        });
        m_server.start();
    }

    ~LogServer() { hold(false); } // a held request would keep the server from stopping

    void answer(int status, const QByteArray &body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = body.toStdString();
    }

    void setValidators(const std::string &etag, const std::string &lastModified)
    {
        std::lock_guard lock(m_mutex);
        m_etag = etag;
        m_lastModified = lastModified;
    }

    void setDelay(int milliseconds)
    {
        std::lock_guard lock(m_mutex);
        m_delayMs = milliseconds;
    }

    void setIgnoreRanges(bool ignore)
    {
        std::lock_guard lock(m_mutex);
        m_ignoreRanges = ignore;
    }

    void setCut(Cut cut)
    {
        std::lock_guard lock(m_mutex);
        m_cut = cut;
    }

    // Answers with 206, the body, and this Content-Range (unless empty).
    void setContentRange(const std::string &contentRange)
    {
        std::lock_guard lock(m_mutex);
        m_contentRange = contentRange;
    }

    // While held, a request is taken but not answered: a server that never replies.
    void hold(bool held)
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = held;
        }
        m_released.notify_all();
    }

    std::vector<Request> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    int answered() const { return m_answered; }
    int maxInFlight() const { return m_maxInFlight; }
    QString origin() const { return m_server.origin(); }
    void stop()
    {
        hold(false);
        m_server.stop();
    }

private:
    static void answerCut(const httplib::Request &req, httplib::Response &res, const std::string &body, Cut cut)
    {
        const_cast<httplib::Request &>(req).ranges.clear(); // the reply is framed here
        const std::string part = body.substr(0, 9);
        if (cut == Cut::AnnouncedLength) {
            res.set_content_provider(body.size(), "text/plain", [part](size_t, size_t, httplib::DataSink &sink) {
                sink.write(part.data(), part.size());
                return false;
            });
            return;
        }
        res.status = 206;
        res.set_header("Content-Range",
                       "bytes 0-" + std::to_string(body.size() - 1) + "/" + std::to_string(body.size()));
        res.set_header("Transfer-Encoding", "chunked");
        res.set_content_provider("text/plain", [part, size = body.size()](size_t, httplib::DataSink &sink) {
            char head[16];
            std::snprintf(head, sizeof head, "%zx\r\n", size);
            const std::string chunk = head + part;
            sink.write(chunk.data(), chunk.size());
            return false;
        });
    }

    LoopbackServer m_server;
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_body;
    std::string m_etag;
    std::string m_lastModified;
    int m_delayMs = 0;
    bool m_ignoreRanges = false;
    Cut m_cut = Cut::None;
    std::string m_contentRange;
    bool m_hold = false;
    std::condition_variable m_released;
    std::vector<Request> m_requests;
    std::atomic<int> m_inFlight {0};
    std::atomic<int> m_maxInFlight {0};
    std::atomic<int> m_answered {0};
};

// This process's children that run the poll helper, alive or ended but not yet reaped
// (a zombie keeps its name and parent).
QList<qint64> pollHelpers()
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...", the name cut to 15 bytes by the kernel.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == QByteArray("pelorin-news-poll").left(15) && fields.size() > 1
            && fields.at(1).toLongLong() == ::getpid())
            found << entry.toLongLong();
    }
    return found;
}

// Whether a library of that name is mapped into this process.
bool mapped(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// A stand-in for the poll helper that does what the script says, under the helper's name.
QString fakeHelper(const QTemporaryDir &folder, const QByteArray &script, bool executable = true)
{
    const QString path = folder.path() + QStringLiteral("/pelorin-news-poll");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script + '\n') < 0)
        return {};
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// One poll as the timer makes it: the line it read, once it has ended.
QString poll(TfrmPelorinNews &form)
{
    QSignalSpy finished(&form, &TfrmPelorinNews::pollFinished);
    form.Timer1Timer();
    if (!finished.wait(15000))
        return QStringLiteral("<the poll did not end>");
    return finished.first().first().toString();
}

// A log of many lines, each lineLength bytes with its CR LF, whose stamps go back in
// time from the last line's.
QByteArray logOfLines(int lineLength, qint64 size, const QByteArray &lastLine)
{
    QByteArray log;
    const qint64 lines = size / lineLength;
    for (qint64 i = 0; i < lines - 1; ++i) {
        QByteArray line = "2011/06/" + QByteArray::number(10 + i % 20) + " 08:00:00 ";
        line += QByteArray(lineLength - 2 - line.size(), 'n');
        log += line + "\r\n";
    }
    return log + lastLine;
}

} // namespace

// The notifier's form with a real tray host, a real settings file and the update log on a
// loopback server; then the program itself, as a process.
class TestNews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void settingsAtCreation_data();
    void settingsAtCreation();
    void trayIconAndMenu();
    void closeWritesSettings();
    void lastLineOfTheLog_data();
    void lastLineOfTheLog();
    void announceAcrossPolls_data();
    void announceAcrossPolls();
    void theAlertOfAnUpdate();
    void validatorsSpareTheBody_data();
    void validatorsSpareTheBody();
    void onlyTheTailIsRead_data();
    void onlyTheTailIsRead();
    void cutReplyChangesNothing_data();
    void cutReplyChangesNothing();
    void partThatIsNotTheTailIsNoNews_data();
    void partThatIsNotTheTailIsNoNews();
    void anyReplyCostsWhatAPartDoes();
    void pollDoesNotWait();
    void aHangingPollEnds_data();
    void aHangingPollEnds();
    void helperFailures_data();
    void helperFailures();
    void pollSchedule();
    void autoCloseToggle();
    void alertClosedAnyWayComesBack_data();
    void alertClosedAnyWayComesBack();
    void startupShortcut();
    void startupShortcutEntry_data();
    void startupShortcutEntry();
    void clientStart_data();
    void clientStart();
    void noNotificationArea();
    void terminationWritesSettings_data();
    void terminationWritesSettings();
    void stopWhileTheMessageShows();
    void secondStartEndsSilently();

private:
    void startTrayHost();
    void stopTrayHost();
    void storeNews(const NewsValues &values);
    NewsValues storedNews();
    std::unique_ptr<TfrmPelorinNews> createForm();
    bool waitForWindowOf(qint64 pid);

    std::unique_ptr<UserSandbox> m_sandbox;
    std::unique_ptr<LogServer> m_log;
    QProcess m_trayHost;
};

void TestNews::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "no private X server (is Xvfb installed?)");
    m_sandbox = std::make_unique<UserSandbox>();
    startTrayHost();
    // As the program's start does: its messages go under its own name.
    MessageDialog::setHeading(Texts::newsTitle());
}

void TestNews::cleanupTestCase()
{
    stopTrayHost();
}

void TestNews::startTrayHost()
{
    m_trayHost.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                      QStringLiteral("--height"), QStringLiteral("24")});
    QVERIFY2(m_trayHost.waitForStarted(), "trayer could not be started");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestNews::stopTrayHost()
{
    if (m_trayHost.state() == QProcess::NotRunning)
        return;
    m_trayHost.terminate();
    m_trayHost.waitForFinished(5000);
}

void TestNews::init()
{
    QFile::remove(m_sandbox->settingsFile());
    QFile::remove(Platform::startupShortcutPath(QStringLiteral("FalvanePelorin")));
    TfrmPelorinNews::setPollIntervalsForTesting(std::chrono::milliseconds(TfrmPelorinNews::FirstPollInterval),
                                                std::chrono::milliseconds(TfrmPelorinNews::PollInterval));
    TfrmPelorinNews::setPollDeadlineForTesting(std::chrono::milliseconds(TfrmPelorinNews::PollDeadline));
    m_log = std::make_unique<LogServer>();
    Origins origins = Origins::get();
    origins.site = m_log->origin();
    Origins::setForTesting(origins);
}

void TestNews::cleanup()
{
    m_log.reset();
}

void TestNews::storeNews(const NewsValues &values)
{
    QSettings raw(m_sandbox->settingsFile(), QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("News"));
    for (auto it = values.begin(); it != values.end(); ++it)
        raw.setValue(it.key(), it.value());
    raw.endGroup();
    raw.sync();
}

NewsValues TestNews::storedNews()
{
    QSettings raw(m_sandbox->settingsFile(), QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("News"));
    NewsValues values;
    for (const QString &key : raw.childKeys())
        values.insert(key, raw.value(key).toString());
    return values;
}

std::unique_ptr<TfrmPelorinNews> TestNews::createForm()
{
    return createNewsTestForm();
}

void TestNews::settingsAtCreation_data()
{
    QTest::addColumn<NewsValues>("stored");
    QTest::addColumn<bool>("autoClose");
    QTest::addColumn<bool>("autoLaunch");
    QTest::addColumn<QString>("lastDateTime");

    QTest::newRow("first start") << NewsValues() << true << true << DefaultStamp;
    QTest::newRow("stored") << NewsValues {{QStringLiteral("AutoClose"), QStringLiteral("0")},
                                           {QStringLiteral("AutoLaunch"), QStringLiteral("0")},
                                           {QStringLiteral("LastDateTime"), QStringLiteral("2020/02/02 02:02:02")}}
                            << false << false << QStringLiteral("2020/02/02 02:02:02");
    QTest::newRow("not numbers: defaults") << NewsValues {{QStringLiteral("AutoClose"), QStringLiteral("no")},
                                                          {QStringLiteral("AutoLaunch"), QString()},
                                                          {QStringLiteral("LastDateTime"), QStringLiteral("x")}}
                                           << true << true << QStringLiteral("x");
    QTest::newRow("numbers other than 0 are true") << NewsValues {{QStringLiteral("AutoClose"), QStringLiteral("-8")},
                                                                  {QStringLiteral("AutoLaunch"), QStringLiteral("2")}}
                                                   << true << true << DefaultStamp;
}

void TestNews::settingsAtCreation()
{
    QFETCH(NewsValues, stored);
    QFETCH(bool, autoClose);
    QFETCH(bool, autoLaunch);
    QFETCH(QString, lastDateTime);

    if (!stored.isEmpty())
        storeNews(stored);
    QFile file(m_sandbox->settingsFile());
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();

    TfrmPelorinNews form;
    QVERIFY(form.FormCreate());
    QCOMPARE(form.components().popAutoClose->isChecked(), autoClose);
    QCOMPARE(form.components().popAutoLaunch->isChecked(), autoLaunch);
    QCOMPARE(form.FLastDateTime, lastDateTime);
    QCOMPARE(form.components().al->autoHide(), autoClose);
    QCOMPARE(form.FAppPath, QCoreApplication::applicationDirPath() + QLatin1Char('/'));

    // Creation writes nothing, creates no start-up shortcut and makes no poll.
    const QByteArray after = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QCOMPARE(after, before);
    QVERIFY(!QFileInfo::exists(Platform::startupShortcutPath(QStringLiteral("FalvanePelorin"))));
    QTest::qWait(200);
    QVERIFY(m_log->requests().empty());

    // The poll timer is the only one running while no alert is on screen.
    QVERIFY(form.components().Timer1->isActive());
    QCOMPARE(form.components().Timer1->interval(), TfrmPelorinNews::FirstPollInterval);
    QVERIFY(!form.components().Timer1->isSingleShot());
    QList<QTimer *> running;
    for (QTimer *timer : form.findChildren<QTimer *>()) {
        if (timer->isActive())
            running << timer;
    }
    QCOMPARE(running, QList<QTimer *> {form.components().Timer1});
    QVERIFY(!form.components().al->isFading());
    QVERIFY(!form.components().al->isCountingDown());
}

void TestNews::trayIconAndMenu()
{
    auto form = createForm();
    QVERIFY(form);
    QVERIFY(form->components().TrayIcon1->isVisible());
    QCOMPARE(form->components().TrayIcon1->toolTip(), QStringLiteral("FalvanePelorin"));
    QVERIFY(!form->components().TrayIcon1->icon().isNull());
    // No window and no taskbar button: the form is never shown, nor is the alert until news.
    QVERIFY(!form->isVisible());
    QVERIFY(!form->windowHandle());
    QVERIFY(!form->components().al->isVisible());

    // The icon here is a window of ours docked in the tray: its menu is made at the first
    // right click, opens there, and is Qt's to open from then on.
    QVERIFY(!form->components().TrayIcon1->geometry().isEmpty());
    QVERIFY(!form->components().pop);
    QVERIFY(!form->components().TrayIcon1->contextMenu());
    emit form->components().TrayIcon1->activated(QSystemTrayIcon::Context);
    QVERIFY(form->components().pop);
    QCOMPARE(form->components().TrayIcon1->contextMenu(), form->components().pop);
    QTRY_VERIFY(form->components().pop->isVisible());
    QMenu *const made = form->components().pop;
    form->components().pop->close();
    emit form->components().TrayIcon1->activated(QSystemTrayIcon::Context);
    QCOMPARE(form->components().pop, made); // made once

    QStringList visible;
    for (QAction *action : form->components().pop->actions()) {
        if (action->isVisible())
            visible << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    QCOMPARE(
        visible,
        (QStringList {QStringLiteral("自動的にメッセージを閉じる"), QStringLiteral("-"), QStringLiteral("終了(&C)")}));
    QVERIFY(form->components().popAutoClose->isCheckable());
    QCOMPARE(form->components().popAutoLaunch->text(), QStringLiteral("常駐する"));
    QVERIFY(!form->components().popAutoLaunch->isVisible());
    QVERIFY(form->components().popAutoLaunch->isChecked());
}

void TestNews::closeWritesSettings()
{
    m_log->answer(200, "2011/07/22 09:00:00\r\n");
    auto form = createForm();
    QVERIFY(form);
    form->components().popAutoClose->trigger(); // off
    poll(*form);
    QCOMPARE(form->FLastDateTime, QStringLiteral("2011/07/22 09:00:00"));
    QVERIFY(!storedNews().contains(QStringLiteral("LastDateTime"))); // only at close

    QSignalSpy closed(form.get(), &TfrmPelorinNews::formClosed);
    form->components().popClose->trigger();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(storedNews(),
             (NewsValues {{QStringLiteral("AutoClose"), QStringLiteral("0")},
                          {QStringLiteral("AutoLaunch"), QStringLiteral("1")},
                          {QStringLiteral("LastDateTime"), QStringLiteral("2011/07/22 09:00:00")}}));
    QVERIFY(!form->components().TrayIcon1->isVisible());
    QVERIFY(!form->components().al->isVisible());
    QVERIFY(!form->components().Timer1->isActive());
}

void TestNews::lastLineOfTheLog_data()
{
    QTest::addColumn<int>("status"); // 0: no server at all
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("line");

    QTest::newRow("CR LF") << 200 << QByteArray("2011/07/21 10:00:00 a\r\n2011/07/22 09:00:00 b")
                           << "2011/07/22 09:00:00 b";
    QTest::newRow("CR") << 200 << QByteArray("2011/07/21 10:00:00\r2011/07/22 09:00:00") << "2011/07/22 09:00:00";
    QTest::newRow("LF") << 200 << QByteArray("2011/07/21 10:00:00\n2011/07/22 09:00:00") << "2011/07/22 09:00:00";
    QTest::newRow("mixed breaks") << 200 << QByteArray("a\r\nb\rc\nd") << "d";
    QTest::newRow("final CR LF starts no line")
        << 200 << QByteArray("a\r\n2011/07/22 09:00:00\r\n") << "2011/07/22 09:00:00";
    QTest::newRow("final CR starts no line") << 200 << QByteArray("a\r2011/07/22\r") << "2011/07/22";
    QTest::newRow("final LF starts no line") << 200 << QByteArray("a\n2011/07/22\n") << "2011/07/22";
    QTest::newRow("one line, no break") << 200 << QByteArray("2011/07/22 09:00:00") << "2011/07/22 09:00:00";
    // A byte-order mark at the very start of the log comes before its first line; one
    // anywhere else is text like any other.
    QTest::newRow("a byte-order mark, one line") << 200
                                                 << QByteArray("\xEF\xBB\xBF"
                                                               "2026/06/06 06:06:06")
                                                 << "2026/06/06 06:06:06";
    QTest::newRow("a byte-order mark, then lines") << 200
                                                   << QByteArray("\xEF\xBB\xBF"
                                                                 "2026/06/05 05:05:05\r\n2026/06/06 06:06:06\r\n")
                                                   << "2026/06/06 06:06:06";
    QTest::newRow("only a byte-order mark") << 200 << QByteArray("\xEF\xBB\xBF") << "";
    QTest::newRow("the mark after a break is text") << 200
                                                    << QByteArray("a\r\n\xEF\xBB\xBF"
                                                                  "2026/06/06 06:06:06")
                                                    << Cp932::toUnicode(QByteArray("\xEF\xBB\xBF"
                                                                                   "2026/06/06 06:06:06"));
    QTest::newRow("empty last line") << 200 << QByteArray("2011/07/22 09:00:00\r\n\r\n") << "";
    QTest::newRow("LF then CR: two breaks") << 200 << QByteArray("2011/07/22 09:00:00\n\r") << "";
    QTest::newRow("text ends at NUL") << 200 << QByteArray("a\r\n2011/07/22 09:00:00\0\r\n2012/01/01 00:00:00", 45)
                                      << "2011/07/22 09:00:00";
    QTest::newRow("NUL first") << 200
                               << QByteArray("\0"
                                             "2011/07/22 09:00:00",
                                             20)
                               << "";
    QTest::newRow("10 characters") << 200 << QByteArray("x\r\n2011/07/22") << "2011/07/22";
    QTest::newRow("longer than 19") << 200 << QByteArray("2011/07/22 09:00:00 note 12")
                                    << "2011/07/22 09:00:00 note 12";
    QTest::newRow("single-byte kana") << 200 << QByteArray("2011/07/22 \xb1\xb2") << "2011/07/22 \uff71\uff72";
    QTest::newRow("empty body") << 200 << QByteArray() << "";
    QTest::newRow("404") << 404 << QByteArray("2011/07/22 09:00:00") << "";
    QTest::newRow("500") << 500 << QByteArray("2011/07/22 09:00:00") << "";
    QTest::newRow("300") << 300 << QByteArray("2011/07/22 09:00:00") << "";
    QTest::newRow("no server") << 0 << QByteArray() << "";
}

void TestNews::lastLineOfTheLog()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, line);

    if (status == 0)
        m_log->stop();
    else
        m_log->answer(status, body);
    auto form = createForm();
    QVERIFY(form);
    QCOMPARE(poll(*form), line);
    if (status != 0) {
        QCOMPARE(m_log->requests().size(), size_t(1));
        QCOMPARE(m_log->requests().front().path, std::string("/pelorin/sql/sql_log.txt"));
        // Only the log's end is asked for; these logs are shorter, so it is all of them.
        QCOMPARE(m_log->requests().front().range, std::string("bytes=-4096"));
    }
}

void TestNews::announceAcrossPolls_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QByteArrayList>("bodies");
    QTest::addColumn<QStringList>("dates"); // shown by each poll, "" for no alert
    QTest::addColumn<QStringList>("stamps"); // FLastDateTime after each poll

    const QString s1 = QStringLiteral("2011/07/22 09:00:00");
    const QString s0 = QStringLiteral("2011/07/21 09:00:00");
    QTest::newRow("first poll after a first start")
        << QString() << QList<int> {200} << QByteArrayList {"a\r\n2011/07/22 09:00:00\r\n"} << texts({"2011/07/22"})
        << QStringList {s1};
    QTest::newRow("the default stamp itself") << QString() << QList<int> {200} << QByteArrayList {"2011/01/01 00:00:00"}
                                              << texts({""}) << QStringList {DefaultStamp};
    QTest::newRow("same stamp twice: one alert")
        << QString() << QList<int> {200, 200} << QByteArrayList {"2011/07/22 09:00:00", "x\n2011/07/22 09:00:00\n"}
        << texts({"2011/07/22", ""}) << QStringList {s1, s1};
    QTest::newRow("stored stamp: no alert")
        << s1 << QList<int> {200} << QByteArrayList {"2011/07/22 09:00:00"} << texts({""}) << QStringList {s1};
    QTest::newRow("earlier stamp after a later one: announced")
        << QString() << QList<int> {200, 200} << QByteArrayList {"2011/07/22 09:00:00", "2011/07/21 09:00:00"}
        << texts({"2011/07/22", "2011/07/21"}) << QStringList {s1, s0};
    QTest::newRow("10 characters, then the full stamp")
        << QString() << QList<int> {200, 200} << QByteArrayList {"2011/07/22", "2011/07/22 09:00:00"}
        << texts({"2011/07/22", "2011/07/22"}) << QStringList {QStringLiteral("2011/07/22"), s1};
    QTest::newRow("a change after the 19th character is no news")
        << QString() << QList<int> {200, 200} << QByteArrayList {"2011/07/22 09:00:00 a", "2011/07/22 09:00:00 b"}
        << texts({"2011/07/22", ""}) << QStringList {s1, s1};
    QTest::newRow("shorter than 10 characters")
        << QString() << QList<int> {200} << QByteArrayList {"2011/07"} << texts({"2011/07"}) << texts({"2011/07"});
    QTest::newRow("failures are silent and keep the stamp")
        << s0 << QList<int> {404, 200, 200, 500, 200}
        << QByteArrayList {"2011/07/22 09:00:00", "", "2011/07/22 09:00:00\r\n\r\n", "2011/07/22 09:00:00",
                           "2011/07/21 09:00:00"}
        << texts({"", "", "", "", ""}) << QStringList {s0, s0, s0, s0, s0};
}

void TestNews::announceAcrossPolls()
{
    QFETCH(QString, stored);
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArrayList, bodies);
    QFETCH(QStringList, dates);
    QFETCH(QStringList, stamps);

    if (!stored.isNull())
        storeNews({{QStringLiteral("LastDateTime"), stored}});
    auto form = createForm();
    QVERIFY(form);
    for (int poll = 0; poll < statuses.size(); ++poll) {
        // Each poll starts with no alert, so one on screen afterwards is this poll's.
        form->components().al->closeAlert();
        form->components().al->clearMessages();
        m_log->answer(statuses.at(poll), bodies.at(poll));
        ::poll(*form);
        const QString date = dates.at(poll);
        if (date.isEmpty()) {
            QVERIFY2(form->components().al->message().isEmpty(), qPrintable(QStringLiteral("poll %1").arg(poll)));
            QCOMPARE(form->components().al->state(), AlertWindow::State::Hidden);
        } else {
            QCOMPARE(form->components().al->message(), TfrmPelorinNews::alertMessage(date));
            QCOMPARE(form->components().al->state(), AlertWindow::State::FadingIn);
        }
        QCOMPARE(form->FLastDateTime, stamps.at(poll));
    }
}

void TestNews::theAlertOfAnUpdate()
{
    m_log->answer(200, "2011/07/21 10:00:00\r\n2011/07/22 09:00:00 full update\r\n");
    auto form = createForm();
    QVERIFY(form);
    poll(*form);
    AlertWindow *al = form->components().al;
    QCOMPARE(al->message(),
             QStringLiteral("<b>\u3000FalvanePelorin</b><br><br>\u30002011/07/22 "
                            "最新のデータに更新されました。<br><br>\u3000<a href=\"#\">"
                            "FalvanePelorinクエンベルキットを起動</a>"));
    QCOMPARE(al->messageText(),
             QStringLiteral("\u3000FalvanePelorin\n\n\u30002011/07/22 "
                            "最新のデータに更新されました。\n\n\u3000"
                            "FalvanePelorinクエンベルキットを起動"));
    QVERIFY(al->isVisible());
    QCOMPARE(al->state(), AlertWindow::State::FadingIn);
    QCOMPARE(al->alphaStart(), 0);
    QCOMPARE(al->alphaEnd(), 220);
    QCOMPARE(al->fadeStep(), 2);
    QCOMPARE(al->fadeTime(), 10);
    QCOMPARE(al->displayTime(), 10000);
    QVERIFY(al->testAttribute(Qt::WA_ShowWithoutActivating));
    auto *closeButton = al->findChild<QToolButton *>();
    QVERIFY(closeButton);
    QCOMPARE(closeButton->toolTip(), QStringLiteral("閉じる"));

    // At the bottom-right of the work area, 2 pixels in from its right edge.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = al->frameGeometry();
    QCOMPARE(frame.x() + frame.width(), area.x() + area.width() - 2);
    QCOMPARE(frame.y() + frame.height(), area.y() + area.height());

    // With AutoClose on, the alert has its countdown once shown, then leaves by itself.
    QTRY_COMPARE_WITH_TIMEOUT(al->state(), AlertWindow::State::Shown, 5000);
    QVERIFY(al->isCountingDown());

    // The hover rule, the link and the escaping of a stamp that is not one.
    QCOMPARE(TfrmPelorinNews::alertMessage(QStringLiteral("<i>&")),
             QStringLiteral("<b>\u3000FalvanePelorin</b><br><br>\u3000&lt;i&gt;&amp; "
                            "最新のデータに更新されました。<br><br>\u3000<a href=\"#\">"
                            "FalvanePelorinクエンベルキットを起動</a>"));
}

void TestNews::validatorsSpareTheBody_data()
{
    // The validators of two versions of the log, as the server sends them.
    QTest::addColumn<QByteArray>("etag1");
    QTest::addColumn<QByteArray>("date1");
    QTest::addColumn<QByteArray>("etag2");
    QTest::addColumn<QByteArray>("date2");

    QTest::newRow("strong tags and dates") << QByteArray("\"v1\"") << QByteArray("Fri, 22 Jul 2011 09:00:00 GMT")
                                           << QByteArray("\"v2\"") << QByteArray("Sat, 23 Jul 2011 09:00:00 GMT");
    // Passed to the helper and back byte for byte, blanks and punctuation included. (No
    // percent signs: the test server decodes them in the headers it reads.)
    QTest::newRow("weak tags with blanks and punctuation")
        << QByteArray("W/\"a b, c;d=e \"") << QByteArray("Fri, 22 Jul 2011 09:00:00 GMT") << QByteArray("W/\" \"")
        << QByteArray("Sat, 23 Jul 2011 09:00:00 GMT");
    QTest::newRow("dates only") << QByteArray() << QByteArray("Fri, 22 Jul 2011 09:00:00 GMT") << QByteArray()
                                << QByteArray("Sat, 23 Jul 2011 09:00:00 GMT");
}

void TestNews::validatorsSpareTheBody()
{
    QFETCH(QByteArray, etag1);
    QFETCH(QByteArray, date1);
    QFETCH(QByteArray, etag2);
    QFETCH(QByteArray, date2);

    const std::string v1 = etag1.toStdString();
    const std::string d1 = date1.toStdString();
    const std::string v2 = etag2.toStdString();
    const std::string d2 = date2.toStdString();
    m_log->setValidators(v1, d1);
    m_log->answer(200, "2011/07/22 09:00:00\r\n");
    auto form = createForm();
    QVERIFY(form);

    poll(*form); // 200: announced
    QCOMPARE(form->FLastDateTime, QStringLiteral("2011/07/22 09:00:00"));
    form->components().al->closeAlert();
    form->components().al->clearMessages();
    QCOMPARE(poll(*form), QString()); // 304: nothing new
    m_log->answer(500, "");
    m_log->setValidators("", "");
    poll(*form); // a failure keeps the validators of the last good reply
    m_log->setValidators(v1, d1);
    poll(*form); // 304 again
    QVERIFY(form->components().al->message().isEmpty());
    QCOMPARE(form->FLastDateTime, QStringLiteral("2011/07/22 09:00:00"));

    m_log->setValidators(v2, d2);
    m_log->answer(200, "2011/07/23 09:00:00\r\n");
    poll(*form); // changed: the body comes, and the news is told
    QCOMPARE(form->FLastDateTime, QStringLiteral("2011/07/23 09:00:00"));
    QCOMPARE(form->components().al->message(), TfrmPelorinNews::alertMessage(QStringLiteral("2011/07/23")));
    poll(*form); // asks with the new validators

    const auto requests = m_log->requests();
    QCOMPARE(requests.size(), size_t(6));
    const std::vector<std::pair<std::string, std::string>> sent
        = {{"", ""}, {v1, d1}, {v1, d1}, {v1, d1}, {v1, d1}, {v2, d2}};
    for (size_t i = 0; i < requests.size(); ++i) {
        QCOMPARE(requests[i].ifNoneMatch, sent[i].first);
        QCOMPARE(requests[i].ifModifiedSince, sent[i].second);
    }
}

void TestNews::onlyTheTailIsRead_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("ignoreRanges");
    QTest::addColumn<QString>("line"); // the last line read; "" for none

    const QByteArray last = "2011/07/22 09:00:00 latest\r\n";
    const QString lastLine = QStringLiteral("2011/07/22 09:00:00 latest");
    // Over 2 MiB: twice what a whole reply may hold.
    const QByteArray big = logOfLines(40, 2 * 1024 * 1024 + 40, last);
    QTest::newRow("a long log, its tail as a part") << big << false << lastLine;
    QTest::newRow("a long log, a server that ignores ranges") << big << true << lastLine;
    // Where the tail begins: 4096 bytes back from the end of lines of 32, 45, 46 and 40
    // bytes is a line's first byte, the LF of a CR LF, its CR, and inside a line.
    const qint64 size = 20000;
    QTest::newRow("tail at a line's start") << logOfLines(32, size, last) << false << lastLine;
    QTest::newRow("tail at the LF of a CR LF") << logOfLines(45, size, last) << false << lastLine;
    QTest::newRow("tail at the CR of a CR LF") << logOfLines(46, size, last) << false << lastLine;
    QTest::newRow("tail inside a line") << logOfLines(40, size, last) << false << lastLine;
    // A last line longer than the tail has no start in it: a piece of it is no stamp.
    QTest::newRow("last line longer than the tail")
        << logOfLines(40, size, "2011/07/22 09:00:00 " + QByteArray(5000, 'x') + "\r\n") << false << QString();
    QTest::newRow("the same, from a server that ignores ranges")
        << logOfLines(40, size, "2011/07/22 09:00:00 " + QByteArray(5000, 'x') + "\r\n") << true << QString();
    // A log shorter than the tail is read whole, its first line included.
    QTest::newRow("a short log, from a server that ignores ranges")
        << QByteArray("2011/07/22 09:00:00") << true << QStringLiteral("2011/07/22 09:00:00");
    QTest::newRow("a short log with a byte-order mark, from a server that ignores ranges")
        << QByteArray("\xEF\xBB\xBF"
                      "2011/07/22 09:00:00")
        << true << QStringLiteral("2011/07/22 09:00:00");
}

void TestNews::onlyTheTailIsRead()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, ignoreRanges);
    QFETCH(QString, line);

    m_log->answer(200, log);
    m_log->setIgnoreRanges(ignoreRanges);
    auto form = createForm();
    QVERIFY(form);
    QCOMPARE(poll(*form), line);
    QCOMPARE(form->FLastDateTime, line.isEmpty() ? DefaultStamp : line.left(19));
    const auto requests = m_log->requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests.front().range, std::string("bytes=-4096"));
}

void TestNews::cutReplyChangesNothing_data()
{
    QTest::addColumn<int>("cut"); // LogServer::Cut
    QTest::newRow("9 of the announced length") << int(LogServer::Cut::AnnouncedLength);
    QTest::newRow("a part in chunks, cut inside one") << int(LogServer::Cut::ChunkedPart);
}

void TestNews::cutReplyChangesNothing()
{
    QFETCH(int, cut);

    const std::string v1 = "\"v1\"";
    m_log->setValidators(v1, "Fri, 22 Jul 2011 09:00:00 GMT");
    m_log->answer(200, "2011/07/21 10:00:00\r\n2011/07/22 09:00:00\r\n");
    m_log->setCut(LogServer::Cut(cut));
    auto form = createForm();
    QVERIFY(form);
    // The fragment "2011/07/2" is neither announced nor kept ...
    QCOMPARE(poll(*form), QString());
    QVERIFY(form->components().al->message().isEmpty());
    QCOMPARE(form->FLastDateTime, DefaultStamp);

    // ... nor are the fragment's validators: the next poll asks afresh and gets the news.
    m_log->setCut(LogServer::Cut::None);
    QCOMPARE(poll(*form), QStringLiteral("2011/07/22 09:00:00"));
    QCOMPARE(form->FLastDateTime, QStringLiteral("2011/07/22 09:00:00"));
    QCOMPARE(form->components().al->message(), TfrmPelorinNews::alertMessage(QStringLiteral("2011/07/22")));
    // (Qt may send a request again by itself when its connection closes early, so the
    // first poll can have come twice; the second poll's request is the last.)
    const auto requests = m_log->requests();
    QVERIFY(requests.size() >= 2);
    QCOMPARE(requests.back().ifNoneMatch, std::string());
}

void TestNews::partThatIsNotTheTailIsNoNews_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QString>("contentRange");

    // 19 bytes each, as the header says; none of them is known to end where the log ends.
    QTest::newRow("the log's first bytes, not all of it")
        << QByteArray("RTIAL-LINE-FRAGMENT") << QStringLiteral("bytes 0-18/99999");
    QTest::newRow("bytes from the middle")
        << QByteArray("x\r\n2011/07/22 09:00") << QStringLiteral("bytes 500-518/99999");
    QTest::newRow("the log's length unknown")
        << QByteArray("x\r\n2011/07/22 09:00") << QStringLiteral("bytes 99980-99998/*");
}

// A part the server sends for the log's tail that is neither its end nor all of it says
// nothing of the log's last line: the poll fails, the log says why, and the next poll
// reads the news.
void TestNews::partThatIsNotTheTailIsNoNews()
{
    QFETCH(QByteArray, part);
    QFETCH(QString, contentRange);

    m_log->answer(200, part);
    m_log->setContentRange(contentRange.toStdString());
    auto form = createForm();
    QVERIFY(form);
    {
        const LogCapture log;
        QCOMPARE(poll(*form), QString());
        QVERIFY2(!log.containing(QStringLiteral("poll of the update log failed: 206")).filter(contentRange).isEmpty(),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    }
    QVERIFY(form->components().al->message().isEmpty());
    QCOMPARE(form->components().al->state(), AlertWindow::State::Hidden);
    QCOMPARE(form->FLastDateTime, DefaultStamp);

    m_log->setContentRange({});
    m_log->answer(200, "2011/07/22 09:00:00");
    QCOMPARE(poll(*form), QStringLiteral("2011/07/22 09:00:00"));
    QCOMPARE(form->components().al->message(), TfrmPelorinNews::alertMessage(QStringLiteral("2011/07/22")));
}

// The poll helper reads a log of some 100 MB from a server that sends all of it (200, no
// range) and from one that sends only the part asked for: it holds no more for the first
// than for the second. Its peak resident memory is the kernel's count, taken by a small
// launcher of its own that waits for it.
void TestNews::anyReplyCostsWhatAPartDoes()
{
    const QByteArray filler = "2011/06/10 08:00:00 " + QByteArray(18, 'n') + "\r\n"; // 40 bytes
    const QByteArray lastLine = "2011/07/22 09:00:00 latest";
    const QByteArray end = lastLine + "\r\n";
    const size_t fillerLines = 2'500'000;
    const size_t logSize = fillerLines * size_t(filler.size()) + size_t(end.size());
    QByteArray block;
    while (block.size() + filler.size() <= 65536)
        block += filler;
    const std::string blockText = block.toStdString();
    const std::string endText = end.toStdString();
    // The log's bytes from offset on, a block at a time: how many were written.
    const auto writeLog = [=](size_t offset, size_t length, httplib::DataSink &sink) -> size_t {
        const size_t fillerSize = fillerLines * size_t(filler.size());
        const char *data = nullptr;
        size_t size = 0;
        if (offset < fillerSize) {
            const size_t start = offset % size_t(filler.size());
            data = blockText.data() + start;
            size = std::min({blockText.size() - start, fillerSize - offset, length});
        } else {
            data = endText.data() + (offset - fillerSize);
            size = std::min(length, logSize - offset);
        }
        return sink.write(data, size) ? size : 0;
    };

    std::atomic<size_t> sentWhole {0};
    std::mutex mutex;
    std::string rangeAsked;
    LoopbackServer server;
    server.server().Get("/whole", [&](const httplib::Request &req, httplib::Response &res) {
        const_cast<httplib::Request &>(req).ranges.clear(); // as a server that knows none
        res.set_content_provider(logSize, "text/plain", [&](size_t offset, size_t length, httplib::DataSink &sink) {
            const size_t written = writeLog(offset, length, sink);
            sentWhole += written;
            return written > 0;
        });
    });
    server.server().Get("/part", [&](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(mutex);
            rangeAsked = req.get_header_value("Range");
        }
        const_cast<httplib::Request &>(req).ranges.clear(); // the range is answered here
        const size_t first = logSize - size_t(TfrmPelorinNews::LogTailBytes);
        res.status = 206;
        res.set_header("Content-Range",
                       "bytes " + std::to_string(first) + "-" + std::to_string(logSize - 1) + "/"
                           + std::to_string(logSize));
        res.set_content_provider(size_t(TfrmPelorinNews::LogTailBytes), "text/plain",
                                 [&, first](size_t offset, size_t length, httplib::DataSink &sink) {
                                     return writeLog(first + offset, length, sink) > 0;
                                 });
    });
    server.start();

    // One poll by the real helper: the line it read and its peak resident memory in KiB.
    QTemporaryDir folder;
    const auto pollPeak = [&](const char *path, QString *line) -> qint64 {
        PollExchange::Request request;
        request.url = server.origin() + QLatin1String(path);
        request.tailBytes = TfrmPelorinNews::LogTailBytes;
        const QString peakFile = folder.filePath(QLatin1String(path + 1));
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(PEAK_MEMORY), {peakFile, QStringLiteral(POLL_PROGRAM)});
        helper.write(PollExchange::writeRequest(request));
        helper.closeWriteChannel();
        if (!helper.waitForFinished(120000) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
            qWarning() << "the poll of" << path << "did not end well:" << helper.exitCode() << helper.errorString();
            return -1;
        }
        QString error;
        const std::optional<PollExchange::Result> result
            = PollExchange::readResult(helper.readAllStandardOutput(), &error);
        if (!result || result->outcome != PollExchange::Result::Outcome::Read || !result->line) {
            qWarning() << "the poll of" << path << "read no line:" << error << (result ? result->reason : QString());
            return -1;
        }
        *line = *result->line;
        QFile peak(peakFile);
        return peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed().toLongLong() : -1;
    };

    QString partLine;
    const qint64 partPeak = pollPeak("/part", &partLine);
    QVERIFY(partPeak > 0);
    QCOMPARE(partLine, QString::fromLatin1(lastLine));
    {
        std::lock_guard lock(mutex);
        QCOMPARE(rangeAsked, "bytes=-" + std::to_string(TfrmPelorinNews::LogTailBytes));
    }

    QString wholeLine;
    const qint64 wholePeak = pollPeak("/whole", &wholeLine);
    QVERIFY(wholePeak > 0);
    QCOMPARE(wholeLine, QString::fromLatin1(lastLine));
    QCOMPARE(sentWhole.load(), logSize); // all of it went to the helper
    qInfo("peak resident memory of a poll: %lld KiB for the part, %lld KiB for the whole log of %zu bytes", partPeak,
          wholePeak, logSize);
    QVERIFY2(wholePeak * 2 <= partPeak * 3,
             qPrintable(QStringLiteral("%1 KiB for the whole log, %2 KiB for the part").arg(wholePeak).arg(partPeak)));
}

void TestNews::pollDoesNotWait()
{
    m_log->answer(200, "2011/07/22 09:00:00");
    m_log->setDelay(800);
    auto form = createForm();
    QVERIFY(form);
    QCOMPARE(pollHelpers(), QList<qint64>()); // no helper before a poll
    QSignalSpy finished(form.get(), &TfrmPelorinNews::pollFinished);

    // The tick returns at once; the tray and its menu stay with the member meanwhile, and
    // the poll runs in its helper.
    QElapsedTimer clock;
    clock.start();
    form->Timer1Timer();
    QVERIFY2(clock.elapsed() < 400, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.size(), 0);
    QCOMPARE(pollHelpers().size(), 1);
    // A tick inside the poll starts no second one.
    form->Timer1Timer();
    QCOMPARE(pollHelpers().size(), 1);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toString(), QStringLiteral("2011/07/22 09:00:00"));
    QCOMPARE(m_log->requests().size(), size_t(1));
    // By the time the poll has ended, its helper has ended and been reaped; the notifier
    // itself has not loaded the network library.
    QCOMPARE(pollHelpers(), QList<qint64>());
    QVERIFY(!mapped("libQt6Network"));

    // A close while a poll waits drops the poll: its reply announces nothing.
    m_log->answer(200, "2011/07/23 09:00:00");
    form->Timer1Timer();
    QTRY_COMPARE(int(m_log->requests().size()), 2); // the request is at the server
    form->components().popClose->trigger();
    QCOMPARE(pollHelpers(), QList<qint64>());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->answered(), 2, 5000);
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(form->FLastDateTime, QStringLiteral("2011/07/22 09:00:00"));
}

void TestNews::aHangingPollEnds_data()
{
    QTest::addColumn<bool>("closed"); // else the deadline ends it

    QTest::newRow("the notifier closes") << true;
    QTest::newRow("the deadline passes") << false;
}

// A server that takes the request and never answers: the helper waits on it, up to the
// transport's own time-out of a minute. It still goes when the notifier closes, and at the
// poll's deadline, so that it cannot keep every later tick from polling.
void TestNews::aHangingPollEnds()
{
    QFETCH(bool, closed);

    TfrmPelorinNews::setPollDeadlineForTesting(1500ms);
    m_log->answer(200, "2011/07/22 09:00:00");
    m_log->hold(true);
    auto form = createForm();
    QVERIFY(form);
    QSignalSpy finished(form.get(), &TfrmPelorinNews::pollFinished);
    const LogCapture log;
    form->Timer1Timer();
    QTRY_COMPARE(int(m_log->requests().size()), 1); // the helper waits for its reply
    const QList<qint64> helpers = pollHelpers();
    QCOMPARE(helpers.size(), 1);
    const QString helper = QStringLiteral("/proc/%1").arg(helpers.first());
    QVERIFY(QFileInfo::exists(helper));

    if (closed) {
        form->components().popClose->trigger();
        // Gone and reaped at once: no orphan, no zombie.
        QVERIFY(!QFileInfo::exists(helper));
        QCOMPARE(pollHelpers(), QList<qint64>());
        m_log->hold(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->answered(), 1, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        QCOMPARE(form->FLastDateTime, DefaultStamp);
        return;
    }

    // The poll ends at its deadline with no line, said in the log, and nothing shown.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toString(), QString());
    QVERIFY(!QFileInfo::exists(helper));
    QCOMPARE(pollHelpers(), QList<qint64>());
    QCOMPARE(log.containing(QStringLiteral("did not end within 1500 ms")).size(), 1);
    QVERIFY(form->components().al->message().isEmpty());
    QCOMPARE(form->FLastDateTime, DefaultStamp);
    // The next tick polls afresh, and this time the server answers.
    m_log->hold(false);
    QCOMPARE(poll(*form), QStringLiteral("2011/07/22 09:00:00"));
    QCOMPARE(form->FLastDateTime, QStringLiteral("2011/07/22 09:00:00"));
}

void TestNews::helperFailures_data()
{
    QTest::addColumn<QByteArray>("script"); // the stand-in's; "" for none at all
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("logged"); // in the notifier's log; {path} for the helper's

    QTest::newRow("missing") << QByteArray() << true << "the poll helper {path} is missing or not executable";
    QTest::newRow("not executable") << QByteArray("exit 0") << false
                                    << "the poll helper {path} is missing or not executable";
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << true << "the poll helper crashed or was killed";
    QTest::newRow("fails") << QByteArray("cat >/dev/null; exit 3") << true << "the poll helper ended with status 3";
    QTest::newRow("answers nonsense") << QByteArray("cat >/dev/null; echo 2011/07/22 09:00:00") << true
                                      << "the poll helper's output cannot be read: not the format";
    // A helper ended while writing: what came of the result is not taken for all of it.
    QTest::newRow("result cut short") << QByteArray(
        "cat >/dev/null; printf 'pelorin-news-poll 1\noutcome read\nline 2011%%2F07%%2F22\n'")
                                      << true << "the poll helper's output cannot be read: cut short";
    QTest::newRow("another version") << QByteArray(
        "cat >/dev/null; printf 'pelorin-news-poll 2\noutcome read\nline 2011%%2F07%%2F22\nend\n'")
                                     << true << "the poll helper's output cannot be read: not the format";
    QTest::newRow("far too much output") << QByteArray("head -c 1000000 /dev/zero") << true
                                         << "the poll helper's output cannot be read: more than 65536 bytes";
}

// Whatever becomes of the helper, the poll ends with no line and nothing shown, the log
// says why, no helper is left behind, and the next poll works.
void TestNews::helperFailures()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, executable);
    QFETCH(QString, logged);

    m_log->answer(200, "2011/07/22 09:00:00");
    QTemporaryDir folder;
    const QString helper = script.isEmpty() ? folder.path() + QStringLiteral("/pelorin-news-poll")
                                            : fakeHelper(folder, script, executable);
    QVERIFY(!helper.isEmpty());
    auto form = createForm();
    QVERIFY(form);
    form->pollProgram = helper;
    {
        const LogCapture log;
        QCOMPARE(poll(*form), QString());
        const QString expected = QString(logged).replace(QStringLiteral("{path}"), helper);
        QVERIFY2(!log.containing(QStringLiteral("poll of the update log failed: ") + expected).isEmpty(),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    }
    QCOMPARE(pollHelpers(), QList<qint64>());
    QVERIFY(form->components().al->message().isEmpty());
    QCOMPARE(form->components().al->state(), AlertWindow::State::Hidden);
    QCOMPARE(form->FLastDateTime, DefaultStamp);
    QVERIFY(m_log->requests().empty()); // no stand-in asked

    // With the helper back in its place, the next tick reads the news.
    form->pollProgram = QStringLiteral(POLL_PROGRAM);
    QCOMPARE(poll(*form), QStringLiteral("2011/07/22 09:00:00"));
    QCOMPARE(form->components().al->message(), TfrmPelorinNews::alertMessage(QStringLiteral("2011/07/22")));
}

void TestNews::pollSchedule()
{
    // The program's own schedule: three minutes, then ten.
    {
        m_log->stop();
        auto form = createForm();
        QVERIFY(form);
        QCOMPARE(form->components().Timer1->interval(), 180000);
        form->Timer1Timer();
        QCOMPARE(form->components().Timer1->interval(), 600000);
        QVERIFY(form->components().Timer1->isActive());
        // The form goes while its poll is under way: the poll goes with it.
    }

    // Brought forward, and with a slow server: the ticks keep their order, the first
    // comes after the first interval, and no poll starts while one waits.
    m_log = std::make_unique<LogServer>();
    Origins origins = Origins::get();
    origins.site = m_log->origin();
    Origins::setForTesting(origins);
    m_log->answer(200, "2011/07/22 09:00:00");
    m_log->setDelay(250);
    TfrmPelorinNews::setPollIntervalsForTesting(400ms, 50ms);
    QElapsedTimer clock;
    clock.start();
    auto form = createForm();
    QVERIFY(form);
    QTRY_VERIFY_WITH_TIMEOUT(!m_log->requests().empty(), 5000);
    QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(m_log->requests().size() >= 4, 10000);
    QCOMPARE(m_log->maxInFlight(), 1);
    QCOMPARE(form->components().Timer1->interval(), 50);
}

void TestNews::autoCloseToggle()
{
    m_log->answer(200, "2011/07/22 09:00:00");
    auto form = createForm();
    QVERIFY(form);
    AlertWindow *al = form->components().al;
    poll(*form);
    QTRY_COMPARE_WITH_TIMEOUT(al->state(), AlertWindow::State::Shown, 5000);
    QTRY_VERIFY(al->countdownElapsed() >= 300);

    form->components().popAutoClose->trigger(); // off: the countdown stops, the alert stays
    QVERIFY(!form->components().popAutoClose->isChecked());
    QVERIFY(!al->autoHide());
    QVERIFY(!al->isCountingDown());

    // Ten minutes later (here: now) an update replaces the text of the open alert.
    m_log->answer(200, "2011/07/23 09:00:00");
    QSignalSpy states(al, &AlertWindow::stateChanged);
    poll(*form);
    QVERIFY(al->messageText().contains(QStringLiteral("2011/07/23")));
    QCOMPARE(al->state(), AlertWindow::State::Shown);
    QCOMPARE(states.size(), 0);
    QVERIFY(!al->isCountingDown());

    form->components().popAutoClose->trigger(); // on: the countdown starts from zero
    QVERIFY(al->autoHide());
    QVERIFY(al->isCountingDown());
    QCOMPARE(al->countdownElapsed(), 0);
}

void TestNews::alertClosedAnyWayComesBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its close button") << QStringLiteral("button");
    QTest::newRow("closed as a window") << QStringLiteral("close");
    QTest::newRow("a close request to its window, as the window manager sends it") << QStringLiteral("request");
}

// However the member closes the alert, the next news shows it again.
void TestNews::alertClosedAnyWayComesBack()
{
    QFETCH(QString, how);

    m_log->answer(200, "2011/07/22 09:00:00");
    auto form = createForm();
    QVERIFY(form);
    form->components().popAutoClose->trigger(); // off: the alert stays until it is closed
    AlertWindow *al = form->components().al;
    poll(*form);
    QTRY_COMPARE_WITH_TIMEOUT(al->state(), AlertWindow::State::Shown, 5000);

    if (how == QLatin1String("button")) {
        auto *button = al->findChild<QToolButton *>();
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (how == QLatin1String("close")) {
        QVERIFY(al->close());
    } else {
        QCloseEvent request;
        QCoreApplication::sendEvent(al->windowHandle(), &request);
        QVERIFY(request.isAccepted());
    }
    QVERIFY(!al->isVisible());

    m_log->answer(200, "2011/07/23 09:00:00");
    QCOMPARE(poll(*form), QStringLiteral("2011/07/23 09:00:00"));
    QCOMPARE(form->FLastDateTime, QStringLiteral("2011/07/23 09:00:00"));
    QVERIFY(al->isVisible());
    QCOMPARE(al->state(), AlertWindow::State::FadingIn);
    QVERIFY(al->messageText().contains(QStringLiteral("2011/07/23")));
    QTRY_COMPARE_WITH_TIMEOUT(al->state(), AlertWindow::State::Shown, 5000);
}

void TestNews::startupShortcut()
{
    const QString path = Platform::startupShortcutPath(QStringLiteral("FalvanePelorin"));
    QCOMPARE(path, m_sandbox->configHome() + QStringLiteral("/autostart/FalvanePelorin.desktop"));
    auto form = createForm();
    QVERIFY(form);
    QVERIFY(form->components().popAutoLaunch->isChecked());

    form->components().popAutoLaunch->trigger(); // off: removed (there is none yet: nothing happens)
    QVERIFY(!form->components().popAutoLaunch->isChecked());
    QVERIFY(!QFileInfo::exists(path));
    form->components().popAutoLaunch->trigger(); // on: created, starting this very program
    QVERIFY(form->components().popAutoLaunch->isChecked());
    QFile entry(path);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=FalvanePelorin")));
    QVERIFY(lines.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + QLatin1Char('"')));
    entry.close();

    form->components().popAutoLaunch->trigger(); // off again: the entry goes
    QVERIFY(!QFileInfo::exists(path));

    // The menu state is what the close stores.
    form->close();
    QCOMPARE(storedNews().value(QStringLiteral("AutoLaunch")), QStringLiteral("0"));
}

void TestNews::startupShortcutEntry_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("exec"); // as the desktop-entry format writes it, for a program named "p"
    // GLib looks for the program before it turns %% back into %, so it cannot start
    // from a folder with a % in its name; the line itself is checked then.
    QTest::addColumn<bool>("launchable");

    QTest::newRow("plain") << QStringLiteral("plain") << QStringLiteral("plain/p\"") << true;
    QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral("a b/p\"") << true;
    QTest::newRow("dollar and quote") << QStringLiteral("a$b\"c") << QStringLiteral("a\\\\$b\\\\\"c/p\"") << true;
    QTest::newRow("backquote") << QStringLiteral("a`x") << QStringLiteral("a\\\\`x/p\"") << true;
    QTest::newRow("percent") << QStringLiteral("100%") << QStringLiteral("100%%/p\"") << false;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\\\\\b/p\"") << true;
    QTest::newRow("Japanese") << QStringLiteral("競馬 データ") << QStringLiteral("競馬 データ/p\"") << true;
}

void TestNews::startupShortcutEntry()
{
    QFETCH(QString, folder);
    QFETCH(QString, exec);
    QFETCH(bool, launchable);

    QTemporaryDir root;
    const QString dir = root.path() + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(dir));
    const QString program = dir + QStringLiteral("/p");
    const QString name = QStringLiteral("FalvanePelorin");
    Platform::setStartupShortcut(true, name, program);
    QFile file(Platform::startupShortcutPath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("Exec=\"") + root.path() + QLatin1Char('/') + exec));

    // What a desktop makes of it: the entry started by GLib's own reader runs the program.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty() || !launchable)
        return; // the literal line above is the check then
    QVERIFY(QFile::copy(QStringLiteral(FAKE_CLIENT), program));
    QProcess launch;
    launch.start(gio, {QStringLiteral("launch"), file.fileName()});
    QVERIFY(launch.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir + QStringLiteral("/client-started")), 10000);

    Platform::setStartupShortcut(false, name, program);
    QVERIFY(!QFileInfo::exists(file.fileName()));
}

void TestNews::clientStart_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("alertCloses");

    QTest::newRow("link, client present") << "link #" << true << true << true;
    QTest::newRow("link, client missing") << "link #" << false << false << true;
    QTest::newRow("other link") << "link other" << true << false << true;
    QTest::newRow("tray click, client present") << "tray trigger" << true << true << false;
    QTest::newRow("tray click, client missing") << "tray trigger" << false << false << false;
    QTest::newRow("tray right click") << "tray context" << true << false << false;
}

void TestNews::clientStart()
{
    QFETCH(QString, how);
    QFETCH(bool, present);
    QFETCH(bool, starts);
    QFETCH(bool, alertCloses);

    QTemporaryDir folder;
    const QString client = folder.path() + QLatin1Char('/') + Platform::executableName(QStringLiteral("Pelorin"));
    if (present)
        QVERIFY(QFile::copy(QStringLiteral(FAKE_CLIENT), client));
    m_log->answer(200, "2011/07/22 09:00:00");
    auto form = createForm();
    QVERIFY(form);
    form->FAppPath = folder.path() + QLatin1Char('/');
    form->components().popAutoClose->trigger(); // the alert waits for the click
    poll(*form);
    QTRY_COMPARE_WITH_TIMEOUT(form->components().al->state(), AlertWindow::State::Shown, 5000);

    if (how == QLatin1String("link #")) {
        // A real click on the link in the alert.
        auto *text = form->components().al->findChild<AlertText *>();
        QVERIFY(text);
        QTest::mouseClick(text, Qt::LeftButton, {}, text->anchorRect(QStringLiteral("#")).center());
    } else if (how == QLatin1String("link other")) {
        form->alAnchorClick(QStringLiteral("https://example.jp/"));
    } else {
        emit form->components().TrayIcon1->activated(how == QLatin1String("tray trigger") ? QSystemTrayIcon::Trigger
                                                                                          : QSystemTrayIcon::Context);
    }

    QCOMPARE(form->components().al->state(), alertCloses ? AlertWindow::State::Hidden : AlertWindow::State::Shown);
    QCOMPARE(form->components().al->isVisible(), !alertCloses);
    const QString marker = folder.path() + QStringLiteral("/client-started");
    if (starts) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
        // Started in the notifier's folder, with no arguments.
        QCOMPARE(QDir(lines.value(0)).canonicalPath(), QDir(folder.path()).canonicalPath());
        QCOMPARE(lines.value(1), QStringLiteral("0"));
    } else {
        QTest::qWait(700);
        QVERIFY(!QFileInfo::exists(marker));
    }
}

void TestNews::noNotificationArea()
{
    stopTrayHost();
    QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10000);

    QString caption;
    QString heading;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            heading = box->text();
            text = box->informativeText();
            icon = box->icon();
            box->accept();
        }
    });
    answer.start(50);
    {
        TfrmPelorinNews form;
        const bool created = form.FormCreate();
        answer.stop();
        startTrayHost();
        QVERIFY(!created);
        QVERIFY(!form.components().TrayIcon1->isVisible());
        QVERIFY(!form.components().Timer1->isActive());
    }
    QCOMPARE(caption, QStringLiteral("エラー"));
    QCOMPARE(heading, QStringLiteral("FalvanePelorin"));
    QCOMPARE(text, QStringLiteral("シェル通知アイコンが作成できません"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(!QFileInfo::exists(m_sandbox->settingsFile()));
}

bool TestNews::waitForWindowOf(qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)});
        if (search.waitForFinished(5000) && !search.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QTest::qWait(100);
    }
    return false;
}

void TestNews::terminationWritesSettings_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestNews::terminationWritesSettings()
{
    QFETCH(int, signalNumber);
    storeNews({{QStringLiteral("AutoClose"), QStringLiteral("0")},
               {QStringLiteral("AutoLaunch"), QStringLiteral("yes")},
               {QStringLiteral("LastDateTime"), QStringLiteral("2019/03/04 05:06:07")}});

    QProcess news;
    news.start(QStringLiteral(NEWS_PROGRAM), {});
    QVERIFY(news.waitForStarted());
    QVERIFY2(waitForWindowOf(news.processId()), "the notifier's tray icon did not appear");
    ::kill(static_cast<pid_t>(news.processId()), signalNumber);
    QVERIFY(news.waitForFinished(10000));
    QCOMPARE(news.exitStatus(), QProcess::NormalExit);
    QCOMPARE(news.exitCode(), 0);
    // Read at start, written back at the orderly close: the unreadable value as its default.
    QCOMPARE(storedNews(),
             (NewsValues {{QStringLiteral("AutoClose"), QStringLiteral("0")},
                          {QStringLiteral("AutoLaunch"), QStringLiteral("1")},
                          {QStringLiteral("LastDateTime"), QStringLiteral("2019/03/04 05:06:07")}}));
}

// With no notification area the notifier says so and waits for the member; at the
// session's end nobody is there to answer: a stop closes the message and ends it.
void TestNews::stopWhileTheMessageShows()
{
    stopTrayHost();
    auto restartTray = qScopeGuard([this] { startTrayHost(); });
    QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    QProcess news;
    news.start(QStringLiteral(NEWS_PROGRAM), {});
    QVERIFY(news.waitForStarted());
    QVERIFY2(waitForWindowOf(news.processId()), "the notifier's message did not show");
    QElapsedTimer clock;
    clock.start();
    news.terminate();
    QVERIFY2(news.waitForFinished(10000), "the notifier waited for its message to be answered");
    qInfo() << "the notifier ended" << clock.elapsed() << "ms after the signal";
    QCOMPARE(news.exitStatus(), QProcess::NormalExit);
    // Without its icon it never ran: nothing stored.
    QVERIFY(!QFileInfo::exists(m_sandbox->settingsFile()));
}

void TestNews::secondStartEndsSilently()
{
    QProcess first;
    first.start(QStringLiteral(NEWS_PROGRAM), {});
    QVERIFY(first.waitForStarted());
    QVERIFY(waitForWindowOf(first.processId()));

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(NEWS_PROGRAM), {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(m_sandbox->settingsFile())); // the second wrote nothing

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(QFileInfo::exists(m_sandbox->settingsFile()));
}

int main(int argc, char *argv[])
{
    // Before the application object, so that it connects to the private server.
    PrivateDisplay display;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestNews test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestNews.moc"
