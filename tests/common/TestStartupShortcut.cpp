// The autostart entry the notifier's start-up item writes and removes, in private user
// and system configuration folders, read back as a desktop session reads it.
#include "UserSandbox.h"
#include "platform/StartupShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Name is both the entry's file name (FalvanePelorin.desktop in each autostart folder) and the
// value its Name key must hold. Program is what Exec must hold, wrapped in double quotes.
const QString Name = QStringLiteral("FalvanePelorin");
const QString Program = QStringLiteral("/opt/pelorin/PelorinNews");

// The keys of an entry's [Desktop Entry] group, as a session sees them.
QMap<QString, QString> entryKeys(const QString &path)
{
    // If the file can't be opened, the map comes back empty, so every key then reads as "" through
    // value(), the same as a key that is absent.
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    // Only keys that follow a header that is exactly [Desktop Entry] are kept. Any other header
    // turns collection off until that header appears again.
    bool inGroup = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Creates the parent folders first, because the autostart folders don't exist yet in a fresh
// sandbox or temporary folder. A failed check here is recorded but returns only from this helper.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), qint64(text.size()));
}

} // namespace

class TestStartupShortcut : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void turnOnAndOff_data();
    void turnOnAndOff();
    void entryIsValid_data();
    void entryIsValid();

private:
    // Its configHome() is the user's configuration folder that startupShortcutPath is expected to
    // build on.
    std::unique_ptr<UserSandbox> m_sandbox;
    std::unique_ptr<QTemporaryDir> m_system; // stands for /etc/xdg
    // XDG_CONFIG_DIRS as it was before init(), put back by cleanup().
    QByteArray m_configDirs;
};

// Runs before every data row, so each row starts with empty user and system folders and sees no
// files from earlier rows.
void TestStartupShortcut::init()
{
    m_sandbox = std::make_unique<UserSandbox>();
    m_system = std::make_unique<QTemporaryDir>();
    m_configDirs = qgetenv("XDG_CONFIG_DIRS");
    // Points the system configuration search path at the temporary folder, so any lookup of a
    // system-wide autostart entry lands there.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_system->path()));
}

// The environment is restored before the folders are deleted. Resetting the QTemporaryDir removes
// its folder and contents.
void TestStartupShortcut::cleanup()
{
    qputenv("XDG_CONFIG_DIRS", m_configDirs);
    m_system.reset();
    m_sandbox.reset();
}

void TestStartupShortcut::turnOnAndOff_data()
{
    // What is in the user's autostart folder and the system's before, the item's new state,
    // whether the user's entry is there after, and its two switches then ("" for absent).
    QTest::addColumn<QByteArray>("userBefore");
    QTest::addColumn<bool>("systemEntry");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("userAfter");
    QTest::addColumn<QString>("autostartEnabled"); // X-GNOME-Autostart-enabled after
    QTest::addColumn<QString>("hidden"); // Hidden after

    const QByteArray switchedOff = "[Desktop Entry]\nType=Application\nName=FalvanePelorin\nExec=\"/old/PelorinNews\"\n"
                                   "X-GNOME-Autostart-enabled=false\n";
    const QByteArray ours = "[Desktop Entry]\nType=Application\nName=FalvanePelorin\nExec=\"/old/PelorinNews\"\n"
                            "X-GNOME-Autostart-enabled=true\n";
    const QByteArray hiddenOverride = "[Desktop Entry]\nType=Application\nName=FalvanePelorin\n"
                                      "Exec=\"/old/PelorinNews\"\nHidden=true\nX-GNOME-Autostart-enabled=false\n";

    // For example, "off, the system has one too" starts with our enabled entry and a system entry.
    // Switching off must keep a user file that has X-GNOME-Autostart-enabled=false and
    // Hidden=true, because that file masks the system's.
    QTest::newRow("on, no entry yet") << QByteArray() << false << true << true << "true"
                                      << "";
    QTest::newRow("on, switched off by the desktop's settings") << switchedOff << false << true << true << "true"
                                                                << "";
    QTest::newRow("on, over a hidden entry") << hiddenOverride << true << true << true << "true"
                                             << "";
    QTest::newRow("off, our entry") << ours << false << false << false << ""
                                    << "";
    QTest::newRow("off, switched off by the desktop's settings") << switchedOff << false << false << false << ""
                                                                 << "";
    QTest::newRow("off, no entry") << QByteArray() << false << false << false << ""
                                   << "";
    // An entry of the same name for every user would start the program once ours is gone.
    QTest::newRow("off, the system has one too") << ours << true << false << true << "false"
                                                 << "true";
    QTest::newRow("off, only the system has one") << QByteArray() << true << false << true << "false"
                                                  << "true";
}

void TestStartupShortcut::turnOnAndOff()
{
    QFETCH(QByteArray, userBefore);
    QFETCH(bool, systemEntry);
    QFETCH(bool, enable);
    QFETCH(bool, userAfter);
    QFETCH(QString, autostartEnabled);
    QFETCH(QString, hidden);

    // Checks the path first, so the rest of the row tests the file the session would actually
    // read.
    const QString path = Platform::startupShortcutPath(Name);
    QCOMPARE(path, m_sandbox->configHome() + QStringLiteral("/autostart/FalvanePelorin.desktop"));
    // An empty userBefore means no user file is written, which is how the "no entry" rows are set
    // up.
    if (!userBefore.isEmpty()) {
        writeFile(path, userBefore);
        // Read-only entries are replaced and removed all the same.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    }
    const QString system = m_system->path() + QStringLiteral("/autostart/FalvanePelorin.desktop");
    const QByteArray systemText
        = "[Desktop Entry]\nType=Application\nName=FalvanePelorin\nExec=/usr/bin/pelorin-news\n";
    if (systemEntry)
        writeFile(system, systemText);

    Platform::setStartupShortcut(enable, Name, Program);

    // userAfter is false only in rows where no system entry exists; the "off" rows with a system
    // entry require the file to stay.
    QCOMPARE(QFileInfo::exists(path), userAfter);
    if (userAfter) {
        const QMap<QString, QString> keys = entryKeys(path);
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(keys.value(QStringLiteral("Name")), Name);
        QCOMPARE(keys.value(QStringLiteral("X-GNOME-Autostart-enabled")), autostartEnabled);
        QCOMPARE(keys.value(QStringLiteral("Hidden")), hidden);
        // Exec must be the new Program even in rows whose earlier entry pointed at
        // /old/PelorinNews, so a kept entry is rewritten rather than left as found.
        QCOMPARE(keys.value(QStringLiteral("Exec")), QLatin1Char('"') + Program + QLatin1Char('"'));
    }
    // The system's entry is never touched.
    if (systemEntry) {
        QFile file(system);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), systemText);
    }
}

// The two rows produce the two shapes the user file can take: an enabled entry, and a disabled one
// that masks a system entry.
void TestStartupShortcut::entryIsValid_data()
{
    QTest::addColumn<bool>("systemEntry");
    QTest::addColumn<bool>("enable");
    QTest::newRow("the entry that starts the notifier") << false << true;
    QTest::newRow("the entry that hides the system's") << true << false;
}

// What the desktop's own validator says of both kinds of entry written here.
void TestStartupShortcut::entryIsValid()
{
    QFETCH(bool, systemEntry);
    QFETCH(bool, enable);
    // Searches PATH for the validator; an empty result skips the row instead of failing it.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils; scripts/setup installs it)");
    // The system entry has to exist before switching off; otherwise the user file is removed and
    // there is nothing to validate.
    if (systemEntry)
        writeFile(m_system->path() + QStringLiteral("/autostart/FalvanePelorin.desktop"),
                  "[Desktop Entry]\nType=Application\nName=FalvanePelorin\nExec=/usr/bin/pelorin-news\n");
    Platform::setStartupShortcut(enable, Name, Program);
    const QString path = Platform::startupShortcutPath(Name);
    QVERIFY(QFileInfo::exists(path));

    QProcess validate;
    // Merges stderr into stdout so the validator's complaints end up in the failure message at the
    // last check.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {path});
    // Gives up after 10 seconds; waitForFinished returns false on a timeout or when the process
    // fails to start.
    QVERIFY(validate.waitForFinished(10000));
    QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0, validate.readAll().constData());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStartupShortcut)
#include "TestStartupShortcut.moc"
