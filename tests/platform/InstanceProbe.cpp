// A later start of a program of ours, as far as the one-copy rule goes: takes the name of
// the lock and prints "first" when it got it, else "answered" or "unanswered" after
// asking the first copy to come forward.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return 2;
    SingleInstance instance(args.at(1));
    const char *outcome = instance.tryToBeFirst() ? "first"
        : instance.askFirstToComeForward()        ? "answered"
                                                  : "unanswered";
    std::printf("%s\n", outcome);
    return 0;
}
