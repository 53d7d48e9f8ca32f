// A later start of a program of ours, as far as the one-copy rule goes: takes the name of
// the lock and prints "first" when it got it, else "answered" or "unanswered" after
// asking the first copy to come forward. With "lock" it tries the lock alone, as the
// notifier does, and prints "first" or "taken"; with "hold" it does the same and, when
// first, keeps the lock until its input ends (or it is killed).
#include "net/SingleInstance.h"
#include "platform/InstanceLock.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && (args.at(2) == QLatin1String("lock") || args.at(2) == QLatin1String("hold"))) {
        InstanceLock lock(args.at(1));
        const bool first = lock.tryLock();
        std::printf("%s\n", first ? "first" : "taken");
        std::fflush(stdout);
        if (first && args.at(2) == QLatin1String("hold")) {
            while (std::getchar() != EOF) { }
        }
        return 0;
    }
    if (args.size() != 2)
        return 2;
    SingleInstance instance(args.at(1));
    const char *outcome = instance.tryToBeFirst() ? "first"
        : instance.askFirstToComeForward()        ? "answered"
                                                  : "unanswered";
    std::printf("%s\n", outcome);
    return 0;
}
