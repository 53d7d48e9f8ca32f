/*
 * Tests the client's settings as a whole: saving and loading ClientSettings through SettingsStore
 * on a real INI file inside a UserSandbox, the defaults applied to odd stored values, the choice
 * of credential set, window placement across two screens, and the service addresses built from a
 * set of origins. initTestCase makes the sandbox once, and init deletes its settings file before
 * each test, so every test starts with no stored values. writeRaw then supplies exact file text,
 * and load reads the client section back.
 */
#include "CredentialPages.h"
#include "ServiceUrls.h"
#include "UserSandbox.h"
#include "WindowPlacement.h"
#include "settings/ClientSettings.h"
#include "settings/CredentialCipher.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QTest>

// Registers WindowBounds with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(WindowBounds)

// The client's section of the settings store as one value, and the addresses of the
// service built from the origins.
class TestClientSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void roundTripThroughARealFile();
    void storedValues_data();
    void storedValues();
    void activeSetFollowsPatMord_data();
    void activeSetFollowsPatMord();
    void placement_data();
    void placement();
    void serviceAddresses_data();
    void serviceAddresses();

private:
    void writeRaw(const QByteArray &iniText);
    ClientSettings load() const;
    std::unique_ptr<UserSandbox> m_sandbox;
};

void TestClientSettings::initTestCase()
{
    // One sandbox for the whole run, owned by the test object.
    m_sandbox = std::make_unique<UserSandbox>();
}

void TestClientSettings::init()
{
    QFile::remove(m_sandbox->settingsFile());
}

void TestClientSettings::writeRaw(const QByteArray &iniText)
{
    // A failed write fails the test, but QVERIFY returns only from this helper, so the caller
    // carries on.
    QVERIFY(m_sandbox->writeSettingsFile(iniText));
}

ClientSettings TestClientSettings::load() const
{
    // Opens the client section of the store and builds the settings from it.
    return ClientSettings::load(SettingsStore(QString::fromLatin1(SettingsNames::ClientSection)));
}

void TestClientSettings::roundTripThroughARealFile()
{
    ClientSettings written;
    // Fields run top, left, width, height, as the reads below show: top -8, left 33.
    written.bounds = {-8, 33, 800, 600};
    written.member.userName = QStringLiteral("taro@example.jp");
    written.member.pass = QStringLiteral("1234");
    written.member.set1
        = {QStringLiteral("A1"), QStringLiteral("12345678"), QStringLiteral("5678"), QStringLiteral("0123")};
    written.member.set2 = {QStringLiteral("ｲ 2"), QString(), QStringLiteral("r"), QStringLiteral("暗証")};
    written.member.patMord = 2;
    {
        SettingsStore store(QString::fromLatin1(SettingsNames::ClientSection));
        written.save(store);
        QVERIFY(store.commit());
    }
    const ClientSettings read = load();
    QCOMPARE(read.bounds.top, std::optional<int>(-8));
    QCOMPARE(read.bounds.left, std::optional<int>(33));
    QCOMPARE(read.bounds.width, 800);
    QCOMPARE(read.bounds.height, 600);
    // The member part is compared whole, so every field must survive, including the empty one in
    // set 2.
    QVERIFY(read.member == written.member);

    // On disk the PINs are enciphered, everything else stands as written.
    QSettings raw(m_sandbox->settingsFile(), QSettings::IniFormat);
    raw.beginGroup(QString::fromLatin1(SettingsNames::ClientSection));
    // Fields other than PINs, such as this half-width text, are stored as written.
    QCOMPARE(raw.value(QStringLiteral("gII2")).toString(), QStringLiteral("ｲ 2"));
    QCOMPARE(raw.value(QStringLiteral("gPatMord")).toString(), QStringLiteral("2"));
    // The last field of each set, stored under gP1 and gP2, must be present, must not hold the PIN
    // in clear, and must decipher to it under selector 1.
    for (const auto &[name, pin] : {std::pair {"gP1", "0123"}, std::pair {"gP2", "暗証"}}) {
        const QString stored = raw.value(QLatin1String(name)).toString();
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(QString::fromUtf8(pin)));
        QCOMPARE(DecryptSetting(stored, 1), QString::fromUtf8(pin));
    }
}

void TestClientSettings::storedValues_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("patMord");
    QTest::addColumn<bool>("hasTop");
    QTest::addColumn<int>("width");

    // Each row gives the section text, the expected active set, whether a top is present, and the
    // width; height is always checked against the default.
    QTest::newRow("nothing stored") << QByteArray() << 1 << false << SettingsNames::DefaultWidth;
    QTest::newRow("set 2") << QByteArray("gPatMord=2\n") << 2 << false << SettingsNames::DefaultWidth;
    // Only the two sets exist: any other number means the first, below 1 as above 2.
    QTest::newRow("patMord 0") << QByteArray("gPatMord=0\n") << 1 << false << SettingsNames::DefaultWidth;
    QTest::newRow("patMord -1") << QByteArray("gPatMord=-1\n") << 1 << false << SettingsNames::DefaultWidth;
    QTest::newRow("patMord 5") << QByteArray("gPatMord=5\n") << 1 << false << SettingsNames::DefaultWidth;
    QTest::newRow("patMord not a number") << QByteArray("gPatMord=two\n") << 1 << false << SettingsNames::DefaultWidth;
    // Top=0 still counts as present: a zero position is kept and not taken as missing.
    QTest::newRow("top stored, width stored") << QByteArray("Top=0\nWidth=880\n") << 1 << true << 880;
    // A value that is not a number leaves the position unset rather than zero.
    QTest::newRow("top not a number") << QByteArray("Top=high\n") << 1 << false << SettingsNames::DefaultWidth;
}

void TestClientSettings::storedValues()
{
    QFETCH(QByteArray, section);
    QFETCH(int, patMord);
    QFETCH(bool, hasTop);
    QFETCH(int, width);
    // The section header is written here, so rows hold only the keys beneath it.
    writeRaw("[frmPelorin]\n" + section);
    const ClientSettings read = load();
    QCOMPARE(read.member.patMord, patMord);
    QCOMPARE(read.bounds.top.has_value(), hasTop);
    QCOMPARE(read.bounds.width, width);
    QCOMPARE(read.bounds.height, SettingsNames::DefaultHeight);
    // No row stores credentials, so none may yield an account.
    QVERIFY(!read.member.hasAccount());
}

void TestClientSettings::activeSetFollowsPatMord_data()
{
    QTest::addColumn<int>("patMord");
    QTest::addColumn<bool>("second");
    // Only 2 selects the second set; 0 and 3 fall back to the first.
    QTest::newRow("1") << 1 << false;
    QTest::newRow("2") << 2 << true;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("3") << 3 << false;
}

void TestClientSettings::activeSetFollowsPatMord()
{
    QFETCH(int, patMord);
    QFETCH(bool, second);
    MemberSettings member;
    member.set1.inetId = QStringLiteral("one");
    member.set2.inetId = QStringLiteral("two");
    member.patMord = patMord;
    QCOMPARE(member.activeSet().inetId, second ? QStringLiteral("two") : QStringLiteral("one"));
}

void TestClientSettings::placement_data()
{
    QTest::addColumn<WindowBounds>("stored");
    QTest::addColumn<QRect>("placed");
    // Two screens side by side; the primary's bottom 40 pixels are a panel.
    // Nothing stored but the size: the design size (910 x 626 here) centred on the primary.
    QTest::newRow("no position") << WindowBounds {{}, {}, 900, 760} << QRect(345, 227, 900, 760);
    QTest::newRow("on the second screen") << WindowBounds {100, 2000, 800, 600} << QRect(2000, 100, 800, 600);
    QTest::newRow("across both screens") << WindowBounds {0, 1500, 900, 760} << QRect(1500, 0, 900, 760);
    // A size below the design size is kept as stored, not enlarged.
    QTest::newRow("below the layout's minimum") << WindowBounds {0, 0, 200, 100} << QRect(0, 0, 200, 100);
    // Left -899 with width 900 leaves column 0 on screen, which is enough; at -900 in the next row
    // the window ends at -1 and falls back.
    QTest::newRow("one pixel on the screen") << WindowBounds {0, -899, 900, 760} << QRect(-899, 0, 900, 760);
    // (1600 - 900) / 2 = 350 and (1040 - 760) / 2 = 140, using the available area, which excludes
    // the panel.
    const QRect fallback(350, 140, 900, 760); // the default size centred on the primary's available area
    QTest::newRow("just off the left") << WindowBounds {0, -900, 900, 760} << fallback;
    // Top 1040 puts the window wholly in the primary's panel band, 1040 to 1080, over no available
    // area.
    QTest::newRow("on the panel only") << WindowBounds {1040, 0, 900, 760} << fallback;
    // 3520 is 1600 + 1920, the first column past the second screen.
    QTest::newRow("beyond the second screen") << WindowBounds {0, 3520, 900, 760} << fallback;
    // Extreme values must not wrap into a position that appears on screen; they fall back like any
    // other off-screen bounds.
    QTest::newRow("width 2^31-1") << WindowBounds {0, 0, 2147483647, 760} << fallback;
    QTest::newRow("left 2^31-1") << WindowBounds {0, 2147483647, 900, 760} << fallback;
    QTest::newRow("left -2^31") << WindowBounds {0, -2147483647 - 1, 900, 760} << fallback;
    QTest::newRow("height -5") << WindowBounds {0, 0, 900, -5} << fallback;
    QTest::newRow("width 0") << WindowBounds {0, 0, 0, 760} << fallback;
    // 1300 exceeds the tallest available area, 1200, so the window falls back even though its
    // position is on screen.
    QTest::newRow("taller than any screen") << WindowBounds {0, 0, 900, 1300} << fallback;
}

void TestClientSettings::placement()
{
    QFETCH(WindowBounds, stored);
    QFETCH(QRect, placed);
    const QRect primary(0, 0, 1600, 1080);
    const QList<QRect> available {QRect(0, 0, 1600, 1040), QRect(1600, 0, 1920, 1200)};
    // The screens are passed in rather than queried, so the result does not depend on the machine
    // running the test.
    QCOMPARE(WindowPlacement::place(stored, QSize(910, 626), QSize(900, 760), primary, available), placed);
}

void TestClientSettings::serviceAddresses_data()
{
    // Four origins, in order: site, account, guest and betting, as the expected addresses show.
    const Origins o {QStringLiteral("https://www.example.jp"), QStringLiteral("http://account.example.jp"),
                     QStringLiteral("http://guest.example.jp"), QStringLiteral("https://bet.example.jp:8443")};
    // Voting writes each byte as its value less that of '0', in three digits: 'A' is 65 - 48 = 17,
    // giving 017, and '1' gives 001.
    const CredentialSet set {QStringLiteral("A1"), QStringLiteral("12"), QStringLiteral("5"), QStringLiteral("競")};

    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");
    QTest::newRow("home") << ServiceUrls::home(o) << QStringLiteral("https://www.example.jp/quenvel/index.php");
    // The address is form-encoded; the password goes as it stands, as the site reads it.
    QTest::newRow("home for member") << ServiceUrls::homeForMember(
        QStringLiteral("a+b c@x.jp"), QStringLiteral("12&4"),
        o) << QStringLiteral("https://www.example.jp/quenvel/index.php?m=a%2Bb+c@x.jp&p=12&4");
    // The start page adds the version as given and a fixed t=1 after the credentials.
    QTest::newRow("start page") << ServiceUrls::startPage(
        QStringLiteral("u@x.jp"), QStringLiteral("pw"), QStringLiteral("1.1.0.9"),
        o) << QStringLiteral("https://www.example.jp/quenvel/index.php?m=u@x.jp&p=pw&v=1.1.0.9&t=1");
    QTest::newRow("races") << ServiceUrls::races(o) << QStringLiteral("https://www.example.jp/quenvel/race.php");
    QTest::newRow("predictions") << ServiceUrls::predictions(o)
                                 << QStringLiteral("https://www.example.jp/quenvel/iyosou.php");
    QTest::newRow("data") << ServiceUrls::dataSearch(o) << QStringLiteral("https://www.example.jp/quenvel/search.php");
    QTest::newRow("help") << ServiceUrls::help(o) << QStringLiteral("https://www.example.jp/quenvel/help/top.php");
    QTest::newRow("flash results") << ServiceUrls::flashResults(o)
                                   << QStringLiteral("http://guest.example.jp/vellguest/sokuhou/index.html");
    QTest::newRow("update log") << ServiceUrls::updateLog(o)
                                << QStringLiteral("https://www.example.jp/pelorin/sql/sql_log.txt");
    // The script name goes between the account origin's fixed path and .php.
    QTest::newRow("account script") << ServiceUrls::accountScript("auth", o)
                                    << QStringLiteral("http://account.example.jp/_pelorin/auth.php");
    // Each byte of each credential in the code page as three digits, counted from "0": "競" is 0x8B 0xA3.
    QTest::newRow("voting") << ServiceUrls::voting(ServiceUrls::VotingPage::Normal, set, o)
                            << QStringLiteral(
                                   "https://bet.example.jp:8443/ipat/main.php?ii=017001&i=001002&p=091115&r=005");
    // Win5 differs from the normal page only in the script name; the query is identical.
    QTest::newRow("voting win5") << ServiceUrls::voting(ServiceUrls::VotingPage::Win5, set, o)
                                 << QStringLiteral(
                                        "https://bet.example.jp:8443/ipat/win5.php?ii=017001&i=001002&p=091115&r=005");
}

void TestClientSettings::serviceAddresses()
{
    // The addresses are built in the data function; this function only compares them.
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

// Runs without a GUI application object; the placement test passes its screens in.
QTEST_GUILESS_MAIN(TestClientSettings)
#include "TestClientSettings.moc"
