#include "BrowserView.h"
#include "FramePacer.h"
#include "LoopbackServer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

} // namespace

// A window's own widgets are drawn with its page's frames while the page loads, on the
// real web engine under X, with pages from a loopback server that answers some of them
// late.
class TestFramePacer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void heldDuringLoadUntilLongestHold();
    void notHeldOutsideLoad();
    void loadEndReleasesAtOnce();
    void pageFrameTakesItAlong();

private:
    // A window with a widget of its own above the view, paced with `longestHold`, not shown.
    void buildWindow(std::chrono::milliseconds longestHold);
    // That window, showing the quick page.
    void makeWindow(std::chrono::milliseconds longestHold);
    // Starts loading `path` and waits until the load has started.
    void startLoad(const QString &path);
    // Changes the widget and gives the event loop `ms` to draw it.
    int paintsAfterChange(int ms);

    std::unique_ptr<LoopbackServer> m_server;
    std::atomic<int> m_lateMs {0};
    std::unique_ptr<QWidget> m_window;
    QLabel *m_label = nullptr;
    BrowserView *m_view = nullptr;
    FramePacer *m_pacer = nullptr;
    std::unique_ptr<PaintCounter> m_paints;
};

void TestFramePacer::initTestCase()
{
    m_server = std::make_unique<LoopbackServer>();
    m_server->server().Get("/quick", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body><p>quick</p></body></html>", "text/html");
    });
    // Answered after m_lateMs: the load stays open until then.
    m_server->server().Get("/late", [this](const httplib::Request &, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_lateMs.load()));
        res.set_content("<html><body><p>late</p></body></html>", "text/html");
    });
    // A page that draws a new frame all the time while its picture is late.
    m_server->server().Get("/moving", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body><div id=box style='width:50px;height:50px'></div>"
                        "<img src='/late-picture'>"
                        "<script>let n = 0; function step() { n = (n + 8) % 256;"
                        " box.style.background = 'rgb(' + n + ',0,0)'; requestAnimationFrame(step); }"
                        " requestAnimationFrame(step);</script></body></html>",
                        "text/html");
    });
    m_server->server().Get("/late-picture", [this](const httplib::Request &, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_lateMs.load()));
        res.status = 404;
    });
    m_server->start();
}

void TestFramePacer::cleanupTestCase()
{
    m_server.reset();
}

void TestFramePacer::init()
{
    m_lateMs = 0;
}

void TestFramePacer::cleanup()
{
    m_paints.reset();
    m_window.reset();
}

void TestFramePacer::buildWindow(std::chrono::milliseconds longestHold)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
    auto *layout = new QVBoxLayout(m_window.get());
    m_label = new QLabel(QStringLiteral("0"), m_window.get());
    layout->addWidget(m_label);
    m_view = new BrowserView(m_window.get());
    layout->addWidget(m_view, 1);
    m_pacer = new FramePacer(m_window.get(), m_view, longestHold);
    m_paints = std::make_unique<PaintCounter>(m_label);
}

void TestFramePacer::makeWindow(std::chrono::milliseconds longestHold)
{
    buildWindow(longestHold);
    QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
    m_view->Navigate(m_server->origin() + QStringLiteral("/quick"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(finished.wait(20000));
    // The first frames of the page are drawn and nothing is held.
    QTRY_VERIFY_WITH_TIMEOUT(!m_pacer->isHolding(), 5000);
    QTest::qWait(300);
}

void TestFramePacer::startLoad(const QString &path)
{
    QSignalSpy started(m_view, &QWebEngineView::loadStarted);
    m_view->Navigate(m_server->origin() + path);
    QVERIFY(started.wait(10000));
    QTest::qWait(100);
}

int TestFramePacer::paintsAfterChange(int ms)
{
    const int before = m_paints->count();
    m_label->setText(QString::number(m_label->text().toInt() + 1));
    QTest::qWait(ms);
    return m_paints->count() - before;
}

void TestFramePacer::heldDuringLoadUntilLongestHold()
{
    makeWindow(1500ms);
    m_lateMs = 6000;
    startLoad(QStringLiteral("/late"));
    QElapsedTimer clock;
    clock.start();
    // Nothing of the page is drawn while its answer is late: the change waits.
    QCOMPARE(paintsAfterChange(300), 0);
    QVERIFY(m_pacer->isHolding());
    // Drawn once the longest hold has passed, long before the page comes.
    const int paintsBefore = m_paints->count();
    QTRY_VERIFY_WITH_TIMEOUT(m_paints->count() > paintsBefore, 5000);
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!m_pacer->isHolding());
}

void TestFramePacer::notHeldOutsideLoad()
{
    makeWindow(3000ms);
    QVERIFY(paintsAfterChange(500) > 0);
    QVERIFY(!m_pacer->isHolding());
}

void TestFramePacer::loadEndReleasesAtOnce()
{
    makeWindow(30000ms);
    m_lateMs = 1500;
    QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
    startLoad(QStringLiteral("/late"));
    QCOMPARE(paintsAfterChange(200), 0);
    QVERIFY(finished.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(m_paints->count() > 0 && !m_pacer->isHolding(), 3000);
}

void TestFramePacer::pageFrameTakesItAlong()
{
    makeWindow(30000ms);
    // The page moves while its picture is late: its load is open and it draws frames.
    m_lateMs = 6000;
    QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
    startLoad(QStringLiteral("/moving"));
    QTest::qWait(300);
    const int before = m_paints->count();
    m_label->setText(QStringLiteral("moved"));
    QTRY_VERIFY_WITH_TIMEOUT(m_paints->count() > before, 3000);
    // Neither the load's end nor the longest hold let it through.
    QVERIFY(finished.isEmpty());
}

QTEST_MAIN(TestFramePacer)
#include "TestFramePacer.moc"
