// bench_news: the notifier's real form (TfrmPelorinNews) polling the demo service's
// update log, driven from outside through its standard input and output. Needs a
// notification area (bench/notifier/run and bench/run start one). Each poll runs in the
// real poll helper, pelorin-news-poll, which the form finds beside this program (both are
// built into the build's bin folder).
//
//   bench_news soak POLLS [EVERY]
//       The form polls on its own timer, its intervals shortened to one second through
//       its test-only setter, and its alert shortened to a quick fade (0.1 s in, 0.3 s
//       shown, 0.1 s out) through its own setters, so that every poll can show and end
//       an alert of its own. Prints "alert N" when the N-th alert starts to fade in (the
//       caller then publishes the next line of the log), and, once that alert has gone,
//       after the 10th and every EVERY-th (20 unless given) alert:
//           sample N PSS_KIB ANON_KIB FILE_KIB DESCENDANTS
//       of the process and its descendants (bench/common/TreeMemory.h), so that a poll
//       helper still there would be counted; DESCENDANTS is how many there are (0 when
//       every poll helper has ended with its poll). Then "polls N" with the number of
//       timer polls so far. Ends after POLLS alerts.
//   bench_news cost
//       Polls once for every line "poll" read on its standard input, calling the form's
//       timer handler as its timer would, and prints
//           polled MS CPU_MS OUTCOME
//       wall time from the call to the poll's end (pollFinished), OUTCOME "alert" when
//       the poll showed the alert, "none" when it brought no news, "timeout" when it did
//       not end within two minutes; CPU_MS is the user and system time over the same
//       span of the process, every thread included, and of the poll's helper (ended and
//       reaped by then). Ends at the end of its input.
#include "../common/TreeMemory.h"
#include "AlertWindow.h"
#include "Pictures.h"
#include "uniPelorinNews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int PollTimeoutMs = 120000;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_news: %s\n", what);
    std::exit(1);
}

// This process's time and that of its children that have ended and been reaped (the poll
// helpers).
double cpuMs()
{
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        getrusage(who, &usage);
        total += ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    return total;
}

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int soak(TfrmPelorinNews &form, int polls, int every)
{
    int timerPolls = 0;
    int alerts = 0;
    QObject::connect(form.components().Timer1, &QTimer::timeout, [&] { ++timerPolls; });
    QObject::connect(form.components().al, &AlertWindow::stateChanged, [&](AlertWindow::State state) {
        if (state == AlertWindow::State::FadingIn) {
            ++alerts;
            say("alert " + QByteArray::number(alerts));
        } else if (state == AlertWindow::State::Hidden) {
            // The alert of this poll has gone: the form is at rest until the next poll.
            if (alerts == 10 || alerts % every == 0 || alerts >= polls) {
                QTimer::singleShot(0, [&, alerts] {
                    const TreeMemory memory = TreeMemory::read();
                    say(QStringLiteral("sample %1 %2 %3 %4 %5")
                            .arg(alerts)
                            .arg(memory.pssKiB)
                            .arg(memory.anonKiB)
                            .arg(memory.fileKiB)
                            .arg(memory.processes - 1)
                            .toLatin1());
                    say("polls " + QByteArray::number(timerPolls));
                    if (alerts >= polls)
                        QCoreApplication::quit();
                });
            }
        }
    });
    return QCoreApplication::exec();
}

int cost(TfrmPelorinNews &form)
{
    form.components().Timer1->stop(); // the polls come from the input only
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        if (line != "poll")
            return;
        form.components().al->closeAlert();
        QEventLoop done;
        bool alerted = false;
        bool finished = false;
        const auto shown
            = QObject::connect(form.components().al, &AlertWindow::stateChanged, &done, [&](AlertWindow::State state) {
                  if (state == AlertWindow::State::FadingIn)
                      alerted = true;
              });
        const auto ended = QObject::connect(&form, &TfrmPelorinNews::pollFinished, &done, [&] {
            finished = true;
            done.quit();
        });
        QElapsedTimer clock;
        const double cpu0 = cpuMs();
        clock.start();
        form.Timer1Timer();
        if (!finished) {
            QTimer::singleShot(PollTimeoutMs, &done, &QEventLoop::quit);
            done.exec();
        }
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const double cpu = cpuMs() - cpu0;
        QObject::disconnect(shown);
        QObject::disconnect(ended);
        const QString outcome = !finished ? QStringLiteral("timeout")
            : alerted                     ? QStringLiteral("alert")
                                          : QStringLiteral("none");
        say(QStringLiteral("polled %1 %2 %3").arg(ms, 0, 'f', 3).arg(cpu, 0, 'f', 1).arg(outcome).toLatin1());
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(Pictures::applicationIcon());
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int polls = argc > 2 ? std::atoi(argv[2]) : 0;
    const int every = argc > 3 ? std::atoi(argv[3]) : 20;
    if (mode != QLatin1String("cost") && (mode != QLatin1String("soak") || polls < 1 || every < 1))
        fail("usage: bench_news soak POLLS [EVERY] | bench_news cost");

    TfrmPelorinNews::setPollIntervalsForTesting(std::chrono::seconds(1), std::chrono::seconds(1));
    TfrmPelorinNews form;
    if (!form.FormCreate())
        fail("the form could not be created (no notification area?)");
    form.components().al->setDisplayTime(300);
    form.components().al->setFade(22, 10);
    return mode == QLatin1String("soak") ? soak(form, polls, every) : cost(form);
}
