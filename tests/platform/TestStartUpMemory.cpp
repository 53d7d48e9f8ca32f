#include "platform/Platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;
// A buffer the size of the window's picture and its copy at the start.
constexpr std::size_t BufferSize = std::size_t(8) * MiB;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Takes a buffer and writes to each of its pages; the page faults that took.
long faultsToFill(char *buffer)
{
    const long before = minorFaults();
    for (std::size_t offset = 0; offset < BufferSize; offset += 4096)
        buffer[offset] = 1;
    return minorFaults() - before;
}

QByteArray largePagesMode()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return mode.open(QIODevice::ReadOnly) ? mode.readAll() : QByteArray("[never]");
}

bool systemGivesLargePages()
{
    return !largePagesMode().contains("[never]");
}

qint64 residentAtStart = 0;
bool blockWasReadied = false;

} // namespace

// The memory readied for the start, in this test's own process, readied as the client's
// main() does before anything else.
class TestStartUpMemory : public QObject
{
    Q_OBJECT

private slots:
    void largeBuffersOfTheStartTakeNoFaults();
    void afterwardsItGoesBack();
};

void TestStartUpMemory::largeBuffersOfTheStartTakeNoFaults()
{
    // The readying thread has touched the block (16 MiB) and left it free in the heap.
    QTRY_VERIFY_WITH_TIMEOUT(mallinfo2().fordblks >= std::size_t(12 * MiB), 5000);
    if (!systemGivesLargePages() || residentBytes() < residentAtStart + 12 * MiB)
        QSKIP("the system gave no large pages: the start's memory is taken as it comes");
    blockWasReadied = true;
    auto *buffer = static_cast<char *>(std::malloc(BufferSize));
    QVERIFY(buffer);
    // 2048 small pages, most taken without a fault (the system may have had a large page
    // fewer than asked for).
    const long faults = faultsToFill(buffer);
    std::free(buffer);
    QVERIFY2(faults < 512, qPrintable(QString::number(faults)));
}

void TestStartUpMemory::afterwardsItGoesBack()
{
    if (!blockWasReadied)
        QSKIP("nothing was readied");
    const qint64 before = residentBytes();
    Platform::releaseFreedMemory();
    const qint64 after = residentBytes();
    QVERIFY2(after <= before - 8 * MiB, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(after)));
}

int main(int argc, char *argv[])
{
    residentAtStart = residentBytes();
    Platform::prepareStartUpMemory();
    QCoreApplication app(argc, argv);
    TestStartUpMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestStartUpMemory.moc"
