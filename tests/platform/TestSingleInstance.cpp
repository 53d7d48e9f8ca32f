#include "net/SingleInstance.h"
#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LockName = QStringLiteral("PelorinTestMutex");

int modeOf(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// Another user's uid, for folders that someone else planted (changing owners needs root).
constexpr uid_t SomeoneElse = 65534;

} // namespace

// Where the one-copy rule keeps its lock and socket, and what it does when a folder
// for them cannot be had. Each test gets a temporary folder of its own that plays the
// shared /tmp (TMPDIR) and a runtime folder ($XDG_RUNTIME_DIR) in the state it needs.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void lockFolder_data();
    void lockFolder();
    void plantedFolderIsRefused_data();
    void plantedFolderIsRefused();
    void socketThatCannotListenIsLogged();
    void requestsWaitUntilReleased();
    void activationTokenPassedOn_data();
    void activationTokenPassedOn();
    void lockAlone();
    void lockOfADeadCopyIsTakenOver_data();
    void lockOfADeadCopyIsTakenOver();

private:
    QString sharedTmp() const { return m_root->path() + QStringLiteral("/tmp"); }
    QString runtime() const { return m_root->path() + QStringLiteral("/runtime"); }
    QString ownFolder() const { return sharedTmp() + QStringLiteral("/pelorin-") + QString::number(::geteuid()); }
    // A later start of the program, as a process: "first", "answered" or "unanswered".
    QString laterStart(const QByteArray &activationToken = {});
    // A later start that tries the lock alone: "first" or "taken".
    QString laterLock();
    // A private runtime folder ($XDG_RUNTIME_DIR) for the lock.
    bool usePrivateRuntime();

    QString m_systemTmp;
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestSingleInstance::initTestCase()
{
    m_systemTmp = QDir::tempPath();
}

void TestSingleInstance::init()
{
    // Made in the machine's own temporary folder, not in the last test's stand-in, and
    // short: a local socket's path may not be long.
    m_root = std::make_unique<QTemporaryDir>(m_systemTmp + QStringLiteral("/si-XXXXXX"));
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(sharedTmp()));
    QCOMPARE(::chmod(QFile::encodeName(sharedTmp()).constData(), 01777), 0); // as /tmp is
    qputenv("TMPDIR", QFile::encodeName(sharedTmp()));
    qunsetenv("XDG_RUNTIME_DIR");
}

QString TestSingleInstance::laterStart(const QByteArray &activationToken)
{
    QProcess later;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    if (!activationToken.isNull())
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(activationToken));
    later.setProcessEnvironment(environment);
    QSignalSpy finished(&later, &QProcess::finished);
    later.start(QStringLiteral(INSTANCE_PROBE), {LockName});
    // The first copy answers from this process's event loop, which the wait keeps running.
    if (!finished.wait(15000))
        return QStringLiteral("(did not end)");
    return QString::fromUtf8(later.readAllStandardOutput()).trimmed();
}

QString TestSingleInstance::laterLock()
{
    QProcess later;
    later.start(QStringLiteral(INSTANCE_PROBE), {LockName, QStringLiteral("lock")});
    if (!later.waitForFinished(15000))
        return QStringLiteral("(did not end)");
    return QString::fromUtf8(later.readAllStandardOutput()).trimmed();
}

bool TestSingleInstance::usePrivateRuntime()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
    return QDir().mkpath(runtime()) && ::chmod(QFile::encodeName(runtime()).constData(), 0700) == 0;
}

void TestSingleInstance::activationTokenPassedOn_data()
{
    QTest::addColumn<QByteArray>("given"); // to the later start by its launcher
    QTest::addColumn<QByteArray>("passed"); // what the first copy's window gets
    QTest::newRow("a token") << QByteArray("x11-ab12_CD.9:3") << QByteArray("x11-ab12_CD.9:3");
    QTest::newRow("none") << QByteArray() << QByteArray();
    QTest::newRow("with a space") << QByteArray("ab cd") << QByteArray();
    QTest::newRow("far too long") << QByteArray(300, 'a') << QByteArray();
}

// On Wayland a window may take the focus only with the token its launcher gave: a later
// start hands its own to the first copy, which has it in place when its window comes
// forward.
void TestSingleInstance::activationTokenPassedOn()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, passed);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    SingleInstance first(LockName);
    QVERIFY(first.tryToBeFirst());
    QByteArray seen = "(not asked)";
    connect(&first, &SingleInstance::comeForwardRequested, this, [&] { seen = qgetenv("XDG_ACTIVATION_TOKEN"); });
    QCOMPARE(laterStart(given.isEmpty() ? QByteArray() : given), QStringLiteral("answered"));
    QCOMPARE(seen, passed);
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

void TestSingleInstance::lockFolder_data()
{
    QTest::addColumn<QString>("runtimeState");
    QTest::addColumn<bool>("inRuntime"); // else in the user's own folder under TMPDIR
    QTest::newRow("private runtime folder") << "private" << true;
    QTest::newRow("no runtime folder") << "unset" << false;
    QTest::newRow("runtime folder missing") << "missing" << false;
    QTest::newRow("runtime folder open to all") << "open" << false;
    QTest::newRow("runtime folder of another user") << "foreign" << false;
    QTest::newRow("runtime folder is a link") << "link" << false;
    // Qt's own fallback, /tmp/runtime-<user>, taken by someone else: the lock and the
    // socket went straight into /tmp under their fixed names.
    QTest::newRow("no runtime folder, the usual fallback taken") << "fallback taken" << false;
}

void TestSingleInstance::lockFolder()
{
    QFETCH(QString, runtimeState);
    QFETCH(bool, inRuntime);
    if (runtimeState == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");

    const QByteArray runtimePath = QFile::encodeName(runtime());
    if (runtimeState != QLatin1String("unset") && runtimeState != QLatin1String("fallback taken"))
        qputenv("XDG_RUNTIME_DIR", runtimePath);
    if (runtimeState == QLatin1String("link")) {
        const QString target = m_root->path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0700), 0);
        QVERIFY(QFile::link(target, runtime()));
    } else if (runtimeState != QLatin1String("missing") && runtimeState != QLatin1String("unset")
               && runtimeState != QLatin1String("fallback taken")) {
        QVERIFY(QDir().mkpath(runtime()));
        QCOMPARE(::chmod(runtimePath.constData(), runtimeState == QLatin1String("open") ? 0777 : 0700), 0);
        if (runtimeState == QLatin1String("foreign"))
            QCOMPARE(::chown(runtimePath.constData(), SomeoneElse, SomeoneElse), 0);
    }
    if (runtimeState == QLatin1String("fallback taken")) {
        QFile planted(sharedTmp() + QStringLiteral("/runtime-")
                      + QString::fromLocal8Bit(getpwuid(::geteuid())->pw_name));
        QVERIFY(planted.open(QIODevice::WriteOnly));
    }

    const QString folder = inRuntime ? runtime() : ownFolder();
    {
        SingleInstance first(LockName);
        QVERIFY(first.tryToBeFirst());
        QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + LockName + QStringLiteral(".lock")));
        QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + LockName + QStringLiteral(".socket")));
        QCOMPARE(modeOf(folder), 0700);
        // Nothing under a fixed name in the shared folder itself.
        const QStringList shared = QDir(sharedTmp()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : shared)
            QVERIFY2(!entry.startsWith(LockName), qPrintable(entry));

        // A later start finds the first there and is answered.
        QSignalSpy asked(&first, &SingleInstance::comeForwardRequested);
        QCOMPARE(laterStart(), QStringLiteral("answered"));
        QCOMPARE(asked.size(), 1);
    }
    // The first copy gone, the next start is first again.
    QCOMPARE(laterStart(), QStringLiteral("first"));
}

// The user's own folder under TMPDIR has a name everyone knows. One that someone else put
// there first is not used: the program runs without the one-copy rule instead, and says
// why in the log.
void TestSingleInstance::plantedFolderIsRefused_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("open to all") << "open";
    QTest::newRow("another user's") << "foreign";
    QTest::newRow("a link to a folder of the planter's choice") << "link";
    QTest::newRow("a file") << "file";
}

void TestSingleInstance::plantedFolderIsRefused()
{
    QFETCH(QString, planted);
    if (planted == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    const QByteArray own = QFile::encodeName(ownFolder());
    const QString target = m_root->path() + QStringLiteral("/planted");
    if (planted == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0700), 0);
        QVERIFY(QFile::link(target, ownFolder()));
    } else if (planted == QLatin1String("file")) {
        QFile file(ownFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(ownFolder()));
        QCOMPARE(::chmod(own.constData(), 0777), 0);
        if (planted == QLatin1String("foreign")) {
            QCOMPARE(::chmod(own.constData(), 0700), 0);
            QCOMPARE(::chown(own.constData(), SomeoneElse, SomeoneElse), 0);
        }
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("The folder .*pelorin-\\d+ .* not used")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("runs without the one-copy rule")));
    SingleInstance first(LockName);
    QVERIFY(first.tryToBeFirst());
    // Nothing was put into the planted folder (or where its link leads).
    if (planted != QLatin1String("file")) {
        const QString inside = planted == QLatin1String("link") ? target : ownFolder();
        QCOMPARE(QDir(inside).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());
    }
    // A later start cannot tell that a first one runs, and runs too.
    QCOMPARE(laterStart(), QStringLiteral("first"));
}

void TestSingleInstance::socketThatCannotListenIsLogged()
{
    QVERIFY(usePrivateRuntime());
    // A folder with something in it where the socket belongs: it cannot be cleared away.
    const QString socket = runtime() + QLatin1Char('/') + LockName + QStringLiteral(".socket");
    QVERIFY(QDir().mkpath(socket + QStringLiteral("/kept")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot listen on .*\\.socket")));
    SingleInstance first(LockName);
    QVERIFY(first.tryToBeFirst()); // the program runs all the same
    // A later start finds the lock taken and nobody to answer it.
    QCOMPARE(laterStart(), QStringLiteral("unanswered"));
}

void TestSingleInstance::requestsWaitUntilReleased()
{
    QVERIFY(usePrivateRuntime());
    SingleInstance first(LockName);
    QVERIFY(first.tryToBeFirst());
    QSignalSpy asked(&first, &SingleInstance::comeForwardRequested);

    // While the first copy has no window yet, later starts are answered and end; the
    // answer is given where the request would be delivered, so none was.
    first.holdRequests();
    QCOMPARE(laterStart(), QStringLiteral("answered"));
    QCOMPARE(laterStart(), QStringLiteral("answered"));
    QCOMPARE(asked.size(), 0);

    // Once it has one, what waited comes as one request; later ones come at once.
    first.releaseRequests();
    QCOMPARE(asked.size(), 1);
    first.releaseRequests();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(laterStart(), QStringLiteral("answered"));
    QCOMPARE(asked.size(), 2);
}

// The notifier's rule: the lock alone, in the same private folder as the full rule's, under
// the same name, with no socket beside it; a later copy only learns that it is not first.
void TestSingleInstance::lockAlone()
{
    QVERIFY(usePrivateRuntime());
    {
        InstanceLock first(LockName);
        QVERIFY(first.tryLock());
        QCOMPARE(first.folder(), runtime());
        QCOMPARE(QDir(runtime()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList {LockName + QStringLiteral(".lock")});
        QCOMPARE(laterLock(), QStringLiteral("taken"));
        // The full rule of a program of the same name sees the lock taken as well.
        QCOMPARE(laterStart(), QStringLiteral("unanswered"));
    }
    QCOMPARE(laterLock(), QStringLiteral("first"));
}

void TestSingleInstance::lockOfADeadCopyIsTakenOver_data()
{
    QTest::addColumn<bool>("alone"); // the lock alone, else the full rule takes it over
    QTest::newRow("the lock alone") << true;
    QTest::newRow("the full rule") << false;
}

// A copy that was killed (or crashed) leaves its lock file behind: the next start finds
// its owner gone and takes the lock over instead of refusing to run for good.
void TestSingleInstance::lockOfADeadCopyIsTakenOver()
{
    QFETCH(bool, alone);
    QVERIFY(usePrivateRuntime());
    QProcess holder;
    holder.start(QStringLiteral(INSTANCE_PROBE), {LockName, QStringLiteral("hold")});
    QVERIFY(holder.waitForReadyRead(15000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("first"));
    QCOMPARE(laterLock(), QStringLiteral("taken"));
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(15000));
    QVERIFY(QFileInfo::exists(runtime() + QLatin1Char('/') + LockName + QStringLiteral(".lock")));

    InstanceLock nextAlone(LockName);
    SingleInstance next(LockName);
    QVERIFY(alone ? nextAlone.tryLock() : next.tryToBeFirst());
    QCOMPARE(laterLock(), QStringLiteral("taken")); // and holds it now
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
