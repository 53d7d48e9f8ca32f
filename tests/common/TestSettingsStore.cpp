#include "UserSandbox.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rights on a file or folder as the file system has them (0600), or -1 when absent.
int modeOf(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// The mask for new files most systems give their users, which leaves new files readable
// by everyone: what a private settings file must not depend on.
class UsualUmask
{
public:
    UsualUmask()
        : m_saved(::umask(022))
    {
    }
    ~UsualUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultsWhenAbsent();
    void storedTextAsWritten();
    void integerReading_data();
    void integerReading();
    void booleanReading_data();
    void booleanReading();
    void valueThatIsNotTextIsAbsent();
    void uncommittedPassWritesNothing();
    void twoProgramsWriteTheirOwnSections();
    void fileIsPrivate_data();
    void fileIsPrivate();
    void folderMadeForTheFileIsPrivate();
    void foreignLinesAreNoFailure_data();
    void foreignLinesAreNoFailure();
    void writeFailureIsReported_data();
    void writeFailureIsReported();
    void unwritableStoreIsReported();
    void fullDiskIsReported();
    void linkedFileIsWrittenWhereItLeads_data();
    void linkedFileIsWrittenWhereItLeads();
    void linkedFileOnAFullDiskIsLeftWhole();
    void diskFillingUnderTheWriteIsReported();

private:
    void writeRaw(const QByteArray &iniText);
    // Mounts a small file system of its own at `folder` (made if missing) and fills it to
    // one page short of full; false, with the reason, where this machine cannot.
    static bool mountNearlyFull(const QString &folder, QString *why);
    std::unique_ptr<UserSandbox> m_sandbox;
};

// The folders are the process's for its whole life (the store learns them once); each
// test starts from a missing settings file instead.
void TestSettingsStore::initTestCase()
{
    m_sandbox = std::make_unique<UserSandbox>();
}

void TestSettingsStore::init()
{
    QFileInfo place(m_sandbox->settingsFile());
    if (place.isDir())
        QDir(place.filePath()).removeRecursively();
    else
        QFile::remove(place.filePath());
}

// Puts a hand-written settings file in place, as another program or a user might.
void TestSettingsStore::writeRaw(const QByteArray &iniText)
{
    QVERIFY(m_sandbox->writeSettingsFile(iniText));
}

bool TestSettingsStore::mountNearlyFull(const QString &folder, QString *why)
{
    if (geteuid() != 0) {
        *why = QStringLiteral("mounting a small file system needs root");
        return false;
    }
    QDir().mkpath(folder);
    if (mount("pelorin-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0) {
        *why = QStringLiteral("this machine does not allow a tmpfs mount");
        return false;
    }
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size() && filler.flush()) { }
    filler.close();
    return filler.resize((filler.size() / page.size() - 1) * page.size());
}

void TestSettingsStore::defaultsWhenAbsent()
{
    SettingsStore store(QString::fromLatin1(SettingsNames::ClientSection));
    QCOMPARE(store.readInteger(SettingsNames::Width, 900), 900);
    QCOMPARE(store.readString(SettingsNames::UserName), QString());
    QCOMPARE(store.readBool(SettingsNames::AutoClose, true), true);
    QCOMPARE(store.readBool(SettingsNames::AutoClose, false), false);
    QCOMPARE(store.location(), m_sandbox->settingsFile());
}

void TestSettingsStore::storedTextAsWritten()
{
    {
        SettingsStore store(QString::fromLatin1(SettingsNames::ClientSection));
        store.writeInteger(SettingsNames::Top, -8);
        store.writeInteger(SettingsNames::Width, 900);
        store.writeString(SettingsNames::UserName, QStringLiteral("taro+1 @example.jp"));
        store.writeString(SettingsNames::II1, QString());
        store.writeString(SettingsNames::R1, QStringLiteral("カナ,\"quoted\"; x=y"));
        store.writeBool(SettingsNames::AutoClose, false);
        QVERIFY(store.commit());
    }
    // Read back through the store and, underneath it, as text in the file itself.
    SettingsStore store(QString::fromLatin1(SettingsNames::ClientSection));
    QCOMPARE(store.readInteger(SettingsNames::Top, 0), -8);
    QCOMPARE(store.readString(SettingsNames::UserName), QStringLiteral("taro+1 @example.jp"));
    QCOMPARE(store.readString(SettingsNames::II1, QStringLiteral("default")), QString());
    QCOMPARE(store.readString(SettingsNames::R1), QStringLiteral("カナ,\"quoted\"; x=y"));
    QCOMPARE(store.readBool(SettingsNames::AutoClose, true), false);

    QSettings raw(m_sandbox->settingsFile(), QSettings::IniFormat);
    raw.beginGroup(QString::fromLatin1(SettingsNames::ClientSection));
    QCOMPARE(raw.value(QStringLiteral("Top")).toString(), QStringLiteral("-8"));
    QCOMPARE(raw.value(QStringLiteral("Width")).toString(), QStringLiteral("900"));
    QCOMPARE(raw.value(QStringLiteral("AutoClose")).toString(), QStringLiteral("0"));
}

void TestSettingsStore::integerReading_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("positive") << QByteArray("900") << 900;
    QTest::newRow("negative") << QByteArray("-8") << -8;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("letters") << QByteArray("x") << 77;
    QTest::newRow("trailing letters") << QByteArray("12a") << 77;
    QTest::newRow("blank inside") << QByteArray("1 2") << 77;
    QTest::newRow("empty") << QByteArray("\"\"") << 77;
    QTest::newRow("lone minus") << QByteArray("-") << 77;
    QTest::newRow("hex") << QByteArray("0x10") << 77;
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << 77;
    QTest::newRow("lowest 32-bit") << QByteArray("-2147483648") << -2147483647 - 1;
    QTest::newRow("decimal point") << QByteArray("1.5") << 77;
}

void TestSettingsStore::integerReading()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    writeRaw("[frmPelorin]\nWidth=" + stored + "\n");
    SettingsStore store(QStringLiteral("frmPelorin"));
    QCOMPARE(store.readInteger(SettingsNames::Width, 77), expected);
}

void TestSettingsStore::booleanReading_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("any non-zero integer") << QByteArray("-3") << false << true;
    QTest::newRow("text true is not an integer") << QByteArray("true") << false << false;
    QTest::newRow("text falls back to default") << QByteArray("yes") << true << true;
}

void TestSettingsStore::booleanReading()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    writeRaw("[News]\nAutoClose=" + stored + "\n");
    SettingsStore store(QStringLiteral("News"));
    QCOMPARE(store.readBool(SettingsNames::AutoClose, defaultValue), expected);
}

void TestSettingsStore::valueThatIsNotTextIsAbsent()
{
    // A list and a typed value are not text: both read as absent.
    writeRaw("[frmPelorin]\ngUserName=a, b\nWidth=@Variant(\\0\\0\\0\\x2\\0\\0\\x3\\x84)\nHeight=@Rect(1 2 3 4)\n");
    SettingsStore store(QStringLiteral("frmPelorin"));
    QCOMPARE(store.readString(SettingsNames::UserName, QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(store.readInteger(SettingsNames::Width, 900), 900);
    QCOMPARE(store.readInteger(SettingsNames::Height, 760), 760);
}

void TestSettingsStore::uncommittedPassWritesNothing()
{
    {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::UserName, QStringLiteral("taro@example.jp"));
        store.writeInteger(SettingsNames::Width, 880);
        // The pass reads what it wrote, before anything reaches the store.
        QCOMPARE(store.readString(SettingsNames::UserName), QStringLiteral("taro@example.jp"));
        QCOMPARE(store.readInteger(SettingsNames::Width, 900), 880);
    }
    QVERIFY(!QFileInfo::exists(m_sandbox->settingsFile()));
    SettingsStore store(QStringLiteral("frmPelorin"));
    QCOMPARE(store.readString(SettingsNames::UserName, QStringLiteral("none")), QStringLiteral("none"));
}

void TestSettingsStore::twoProgramsWriteTheirOwnSections()
{
    UsualUmask umask;
    // Both programs write their own section at the same moment, many times over:
    // at the end each section holds its own last pass and nothing of either is lost.
    const int passes = 150;
    QProcess client;
    QProcess news;
    client.start(QStringLiteral(SETTINGS_WRITER), {QStringLiteral("frmPelorin"), QString::number(passes)});
    news.start(QStringLiteral(SETTINGS_WRITER), {QStringLiteral("News"), QString::number(passes)});
    QVERIFY(client.waitForFinished(60000));
    QVERIFY(news.waitForFinished(60000));
    QCOMPARE(client.exitCode(), 0);
    QCOMPARE(news.exitCode(), 0);

    for (const char *section : {"frmPelorin", "News"}) {
        SettingsStore store(QString::fromLatin1(section));
        QCOMPARE(store.readInteger("Pass", 0), passes);
        QCOMPARE(store.readString("Owner"), QString::fromLatin1(section));
    }
    // Whichever of the two made the file, it made it private.
    QCOMPARE(modeOf(m_sandbox->settingsFile()), 0600);
}

void TestSettingsStore::fileIsPrivate_data()
{
    QTest::addColumn<int>("modeBefore"); // -1: no file yet
    QTest::newRow("made by the write") << -1;
    QTest::newRow("open to all, as earlier versions made it") << 0644;
    QTest::newRow("writable by all") << 0666;
    QTest::newRow("readable by the group") << 0640;
    QTest::newRow("private already") << 0600;
}

void TestSettingsStore::fileIsPrivate()
{
    QFETCH(int, modeBefore);
    UsualUmask umask;
    if (modeBefore >= 0) {
        writeRaw("[News]\nAutoClose=0\n");
        QVERIFY(QFile::exists(m_sandbox->settingsFile()));
        QCOMPARE(::chmod(QFile::encodeName(m_sandbox->settingsFile()).constData(), mode_t(modeBefore)), 0);
    }
    // Every write pass leaves it private, the first and the ones after it.
    for (const QString &user : {QStringLiteral("taro@example.jp"), QStringLiteral("hanako@example.jp")}) {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::UserName, user);
        store.writeString(SettingsNames::Pass, QStringLiteral("secret"));
        QVERIFY(store.commit());
        QCOMPARE(modeOf(m_sandbox->settingsFile()), 0600);
    }
    SettingsStore store(QStringLiteral("frmPelorin"));
    QCOMPARE(store.readString(SettingsNames::UserName), QStringLiteral("hanako@example.jp"));
    if (modeBefore >= 0) {
        SettingsStore news(QStringLiteral("News"));
        QCOMPARE(news.readBool(SettingsNames::AutoClose, true), false);
    }
    // Nothing else is left beside it but QSettings' own lock.
    const QStringList left = QDir(m_sandbox->configHome()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList {QFileInfo(m_sandbox->settingsFile()).fileName()});
}

void TestSettingsStore::folderMadeForTheFileIsPrivate()
{
    UsualUmask umask;
    const QString folder = m_sandbox->configHome();
    auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    });
    QVERIFY(QDir(folder).removeRecursively());
    {
        SettingsStore store(QStringLiteral("News"));
        store.writeBool(SettingsNames::AutoClose, false);
        QVERIFY(store.commit());
    }
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(m_sandbox->settingsFile()), 0600);

    // A folder that was there already is the user's own business: left as it is.
    QFile::remove(m_sandbox->settingsFile());
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    {
        SettingsStore store(QStringLiteral("News"));
        store.writeBool(SettingsNames::AutoClose, true);
        QVERIFY(store.commit());
    }
    QCOMPARE(modeOf(folder), 0755);
    QCOMPARE(modeOf(m_sandbox->settingsFile()), 0600);
}

// Files that other hands touched: each keeps its settings and loses the lines that are
// not settings when it is written, and the write is no failure.
void TestSettingsStore::foreignLinesAreNoFailure_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray news = "[News]\nAutoClose=0\n";
    const QByteArray client = "[frmPelorin]\nWidth=880\n";
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + news + client;
    QTest::newRow("stray line in the section written") << news + client + "not a setting\n";
    QTest::newRow("stray line in the other section") << "[News]\nnot a setting\nAutoClose=0\n" + client;
    QTest::newRow("stray line before any section") << "not a setting\n" + news + client;
    QTest::newRow("section without its ]") << news + "[frmPelorin\nWidth=880\n";
}

void TestSettingsStore::foreignLinesAreNoFailure()
{
    QFETCH(QByteArray, file);
    writeRaw(file);
    {
        SettingsStore store(QStringLiteral("frmPelorin"));
        QCOMPARE(store.readInteger(SettingsNames::Width, 900), 880);
        store.writeString(SettingsNames::UserName, QStringLiteral("taro@example.jp"));
        QVERIFY(store.commit());
    }
    QFile written(m_sandbox->settingsFile());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY2(!text.contains("not a setting") && !text.startsWith("\xEF\xBB\xBF"), text.constData());
    QVERIFY2(text.contains("[frmPelorin]\n") && text.contains("\ngUserName=taro@example.jp\n"), text.constData());
    SettingsStore news(QStringLiteral("News"));
    QCOMPARE(news.readBool(SettingsNames::AutoClose, true), false);
    SettingsStore client(QStringLiteral("frmPelorin"));
    QCOMPARE(client.readInteger(SettingsNames::Width, 900), 880);
}

// A disk that fills up under the write is a failure, whatever the file held. (QSettings
// would put a cut-off file in the old one's place there and report success.)
void TestSettingsStore::writeFailureIsReported_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file yet
    QTest::newRow("no file yet") << QByteArray();
    QTest::newRow("settings only") << QByteArray("[News]\nAutoClose=0\n");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[News]\nAutoClose=0\n");
    QTest::newRow("stray line") << QByteArray("[News]\nAutoClose=0\nnot a setting\n");
    QTest::newRow("section without its ]") << QByteArray("[News\nAutoClose=0\n");
}

void TestSettingsStore::writeFailureIsReported()
{
    QFETCH(QByteArray, file);
    // A tiny file system of its own with one page left: enough for QSettings' lock file,
    // not for the file written anew.
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    const QByteArray target = QFile::encodeName(m_sandbox->configHome());
    if (mount("pelorin-test", target.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("this machine does not allow a tmpfs mount");
    auto unmount = qScopeGuard([&] { umount2(target.constData(), MNT_DETACH); });
    if (!file.isEmpty())
        writeRaw(file);
    {
        QFile filler(m_sandbox->configHome() + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size() && filler.flush()) { }
        filler.close();
        QVERIFY(filler.resize((filler.size() / page.size() - 1) * page.size()));
    }
    {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::UserName, QStringLiteral("taro@example.jp"));
        QVERIFY(!store.commit());
    }
    // What was there is still there, whole; nothing was there: nothing is.
    if (file.isEmpty()) {
        QVERIFY(!QFileInfo::exists(m_sandbox->settingsFile()));
        return;
    }
    QFile left(m_sandbox->settingsFile());
    QVERIFY(left.open(QIODevice::ReadOnly));
    QCOMPARE(left.readAll(), file);
    // Nor is anything of the failed write left beside it.
    QCOMPARE(QDir(m_sandbox->configHome()).entryList(QDir::Files | QDir::Hidden),
             (QStringList {QStringLiteral("filler"), QFileInfo(m_sandbox->settingsFile()).fileName()}));
}

void TestSettingsStore::unwritableStoreIsReported()
{
    // The settings file's place is taken by a folder: nothing can be written there.
    QVERIFY(QDir().mkpath(m_sandbox->settingsFile()));
    SettingsStore store(QStringLiteral("frmPelorin"));
    store.writeString(SettingsNames::UserName, QStringLiteral("taro@example.jp"));
    QVERIFY(!store.commit());
}

void TestSettingsStore::fullDiskIsReported()
{
    // A tiny file system of its own, filled to the last block, stands for a full disk.
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    const QByteArray target = QFile::encodeName(m_sandbox->configHome());
    if (mount("pelorin-test", target.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("this machine does not allow a tmpfs mount");
    auto unmount = qScopeGuard([&] { umount2(target.constData(), MNT_DETACH); });
    {
        QFile filler(m_sandbox->configHome() + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    SettingsStore store(QStringLiteral("frmPelorin"));
    store.writeString(SettingsNames::UserName, QString(2048, QLatin1Char('a')));
    QVERIFY(!store.commit());
}

void TestSettingsStore::linkedFileIsWrittenWhereItLeads_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("dangling"); // the file it leads to is not there yet
    QTest::newRow("absolute link") << false << false;
    QTest::newRow("relative link") << true << false;
    QTest::newRow("link to a file still to be made") << false << true;
}

// A member who keeps the settings file elsewhere (a link in its place): the write goes to
// the file the link leads to, privately, and the link stays the link it was.
void TestSettingsStore::linkedFileIsWrittenWhereItLeads()
{
    QFETCH(bool, relative);
    QFETCH(bool, dangling);
    UsualUmask umask;
    const QString elsewhere = m_sandbox->path() + QStringLiteral("/kept/settings.conf");
    QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
    QFile::remove(elsewhere);
    if (!dangling) {
        QFile real(elsewhere);
        QVERIFY(real.open(QIODevice::WriteOnly));
        real.write("[News]\nAutoClose=0\n");
    }
    const QString link = m_sandbox->settingsFile();
    const QString linkTarget = relative ? QDir(m_sandbox->configHome()).relativeFilePath(elsewhere) : elsewhere;
    QVERIFY(QFile::link(linkTarget, link));
    auto removeLink = qScopeGuard([&] { QFile::remove(link); });
    {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::UserName, QStringLiteral("taro@example.jp"));
        QVERIFY(store.commit());
    }
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(elsewhere).absoluteFilePath());
    QCOMPARE(modeOf(elsewhere), 0600);
    QSettings real(elsewhere, QSettings::IniFormat);
    QCOMPARE(real.value(QStringLiteral("frmPelorin/gUserName")).toString(), QStringLiteral("taro@example.jp"));
    if (!dangling)
        QCOMPARE(real.value(QStringLiteral("News/AutoClose")).toString(), QStringLiteral("0"));
    QCOMPARE(QDir(QFileInfo(elsewhere).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList {QStringLiteral("settings.conf")});
}

// The settings file is a link into a disk that is full, while the link's own folder has
// room: the write fails, says so, and the account in the file it leads to is kept whole.
void TestSettingsStore::linkedFileOnAFullDiskIsLeftWhole()
{
    const QString fullDisk = m_sandbox->path() + QStringLiteral("/full");
    QString why;
    if (!mountNearlyFull(fullDisk, &why))
        QSKIP(qPrintable(why));
    auto unmount = qScopeGuard([&] { umount2(QFile::encodeName(fullDisk).constData(), MNT_DETACH); });
    const QByteArray account = "[frmPelorin]\ngUserName=taro@example.jp\ngPass=secret\n";
    const QString real = fullDisk + QStringLiteral("/settings.conf");
    {
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(account), account.size());
    }
    QVERIFY(QFile::link(real, m_sandbox->settingsFile()));
    auto removeLink = qScopeGuard([&] { QFile::remove(m_sandbox->settingsFile()); });
    {
        // Larger than the room left: the new file cannot be written whole.
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::Pass, QString(8192, QLatin1Char('p')));
        QVERIFY(!store.commit());
    }
    QFile left(real);
    QVERIFY(left.open(QIODevice::ReadOnly));
    QCOMPARE(left.readAll(), account);
    QVERIFY(QFileInfo(m_sandbox->settingsFile()).isSymLink());
    QCOMPARE(QDir(fullDisk).entryList(QDir::Files | QDir::Hidden),
             (QStringList {QStringLiteral("filler"), QStringLiteral("settings.conf")}));
}

// The disk has room when the write begins and fills while the new file is written: the
// write that QSettings reports done has left a cut-off file. It is caught before it takes
// the old one's place.
void TestSettingsStore::diskFillingUnderTheWriteIsReported()
{
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    const QByteArray target = QFile::encodeName(m_sandbox->configHome());
    if (mount("pelorin-test", target.constData(), "tmpfs", 0, "size=16k") != 0)
        QSKIP("this machine does not allow a tmpfs mount");
    auto unmount = qScopeGuard([&] { umount2(target.constData(), MNT_DETACH); });
    const QByteArray account = "[frmPelorin]\ngUserName=taro@example.jp\ngPass=secret\n";
    writeRaw(account);
    {
        SettingsStore store(QStringLiteral("News"));
        store.writeString("Note", QString(12000, QLatin1Char('n')));
        QVERIFY(!store.commit());
    }
    QFile left(m_sandbox->settingsFile());
    QVERIFY(left.open(QIODevice::ReadOnly));
    QCOMPARE(left.readAll(), account);
    QCOMPARE(QDir(m_sandbox->configHome()).entryList(QDir::Files | QDir::Hidden),
             QStringList {QFileInfo(m_sandbox->settingsFile()).fileName()});
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"
