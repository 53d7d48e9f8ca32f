// bench_walk: the real main window (TfrmPelorin) walks the demo site as a member does
// through a day, and the memory of its process tree is read as it goes.
//
//   bench_walk [STEPS [EVERY]]     (300 navigations, a reading every 20, unless given)
//
// One round of ten navigations, repeated: home, the race list, the race card, the
// prediction and the tally of one race (the three credential pages, each filled with the
// member's set and checked by reading the four hidden values back), back twice, forward
// twice, the prediction list. Each step waits for its top document to complete (and for
// the fill on a credential page). After every EVERY-th step, half a second later, it
// prints one line:
//
//   step N PSS_KIB ANON_KIB FILE_KIB PROCESSES OWN_ANON_KIB
//
// summed over the program and the web engine's processes (bench/common/TreeMemory.h);
// the last is the anonymous memory of the program's own process alone.
// A step that does not complete within 20 s ends the program with status 1.
#include "../common/TreeMemory.h"
#include "Application.h"
#include "BrowserPage.h"
#include "BrowserView.h"
#include "CredentialPages.h"
#include "Origins.h"
#include "uniPelorin.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int TimeoutMs = 20000;
constexpr int SettleMs = 500; // after a step, before a reading

const CredentialSet Set {QStringLiteral("AB12CD34"), QStringLiteral("12345678"), QStringLiteral("1234"),
                         QStringLiteral("5678")};

// The four hidden inputs of the demo's credential panel, in document order.
const QString ReadBack
    = QStringLiteral("Array.from(document.querySelectorAll('input[type=hidden]'), input => input.value).join('|')");

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_walk: %s\n", qPrintable(what));
    std::exit(1);
}

void waitFor(QEventLoop &loop, const QString &what)
{
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    timeout.start(TimeoutMs);
    if (loop.exec() != 0)
        fail(QStringLiteral("timed out waiting for ") + what);
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    const int steps = argc > 1 ? std::atoi(argv[1]) : 300;
    const int every = argc > 2 ? std::atoi(argv[2]) : 20;
    if (steps < 1 || every < 1)
        fail(QStringLiteral("STEPS and EVERY must be positive numbers"));

    // As the client's own start does.
    QFile skin(QStringLiteral(":/assets/skin.qss"));
    if (skin.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(skin.readAll()));

    const QString site = Origins::get().site;
    TfrmPelorin main;
    MemberSettings member;
    member.userName = QStringLiteral("demo@pelorin.example");
    member.pass = QStringLiteral("123456");
    member.set1 = Set;
    main.setMember(member);
    main.show();
    {
        QEventLoop exposed;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (main.windowHandle() && main.windowHandle()->isExposed())
                exposed.quit();
        });
        poll.start(20);
        waitFor(exposed, QStringLiteral("the main window to show"));
    }

    BrowserView *web = main.components().web;
    const QString race = QStringLiteral("?race=tokyo-11");
    const QString card = site + QStringLiteral("/quenvel/shutsuba.php") + race;
    const QString prediction = site + QStringLiteral("/quenvel/yosou.php") + race;
    const QString tally = site + QStringLiteral("/quenvel/syukei.php") + race;
    const QString filled = QStringList {EncodeCredential(Set.inetId), EncodeCredential(Set.subscriber),
                                        EncodeCredential(Set.pars), EncodeCredential(Set.pin)}
                               .join(QLatin1Char('|'));
    struct Step
    {
        const char *name;
        std::function<void()> go;
        QString expect; // the top document's address when it completes
    };
    const QList<Step> round {
        {"home", [&] { main.btnHomeClick(); }, site + QStringLiteral("/quenvel/index.php")},
        {"race list", [&] { main.btnRaceClick(); }, site + QStringLiteral("/quenvel/race.php")},
        {"race card", [&] { web->Navigate(card); }, card},
        {"prediction", [&] { web->Navigate(prediction); }, prediction},
        {"tally", [&] { web->Navigate(tally); }, tally},
        {"back", [&] { main.btnPrevClick(); }, prediction},
        {"back", [&] { main.btnPrevClick(); }, card},
        {"forward", [&] { main.btnNextClick(); }, prediction},
        {"forward", [&] { main.btnNextClick(); }, tally},
        {"prediction list", [&] { main.btnYosoClick(); }, site + QStringLiteral("/quenvel/iyosou.php")},
    };

    for (int n = 1; n <= steps; ++n) {
        const Step &step = round.at((n - 1) % round.size());
        const bool credential = isCredentialPage(QUrl(step.expect), site);
        QEventLoop done;
        QString values;
        bool complete = false;
        // Connected after the main window's own handler: its fill has been sent when the
        // read-back is, and scripts run in the order they were sent.
        const auto connection
            = QObject::connect(web, &BrowserView::documentComplete, &done, [&](const QString &url, bool isTop) {
                  if (!isTop || url != step.expect || complete)
                      return;
                  complete = true;
                  if (!credential) {
                      done.quit();
                      return;
                  }
                  web->page()->runJavaScript(ReadBack, BrowserPage::HiddenFromPageWorld, [&](const QVariant &result) {
                      values = result.toString();
                      done.quit();
                  });
              });
        step.go();
        waitFor(done, QStringLiteral("step %1 (%2) to complete").arg(n).arg(QLatin1String(step.name)));
        QObject::disconnect(connection);
        if (credential && values != filled)
            fail(QStringLiteral("step %1 (%2): the page holds \"%3\"").arg(n).arg(QLatin1String(step.name), values));
        if (n % every == 0) {
            pause(SettleMs);
            const TreeMemory memory = TreeMemory::read();
            std::printf("step %d %lld %lld %lld %d %lld\n", n, memory.pssKiB, memory.anonKiB, memory.fileKiB,
                        memory.processes, memory.ownAnonKiB);
            std::fflush(stdout);
        }
    }
    return 0;
}
