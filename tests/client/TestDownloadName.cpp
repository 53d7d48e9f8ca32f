/*
 * Two data-driven checks of the download-name helpers. QtTest runs each test slot once per row
 * that its _data slot adds, and QFETCH reads that row's columns. serverNameBecomesPlainName passes
 * raw server names through plainFileName, compares the result, then checks rules every result must
 * keep. longNameIsCutKeepingItsExtension calls fittedFileName directly with small byte limits, so
 * each cut can be traced by hand.
 */
#include "DownloadName.h"

#include <QTest>

// The name a server suggests for a download becomes one plain file name for the
// Downloads folder, whatever it holds: never a path, never hidden, never more than the
// file system takes, never a character cut in half.
class TestDownloadName : public QObject
{
    Q_OBJECT

private slots:
    void serverNameBecomesPlainName_data();
    void serverNameBecomesPlainName();
    void longNameIsCutKeepingItsExtension_data();
    void longNameIsCutKeepingItsExtension();
};

void TestDownloadName::serverNameBecomesPlainName_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("race-data.csv") << QStringLiteral("race-data.csv");
    QTest::newRow("Japanese") << QStringLiteral("出馬表 第1レース.pdf") << QStringLiteral("出馬表 第1レース.pdf");
    // Both characters lie outside the basic plane, so each is a surrogate pair in QString; the row
    // passes unchanged, showing that whole pairs are kept.
    QTest::newRow("a horse beyond the basic plane")
        << QStringLiteral("\U0001F3C7 𩸽.txt") << QStringLiteral("\U0001F3C7 𩸽.txt");

    // Separators of both kinds: only the last part is a name.
    QTest::newRow("up and out") << QStringLiteral("../../x") << QStringLiteral("x");
    QTest::newRow("absolute path") << QStringLiteral("/tmp/abs.txt") << QStringLiteral("abs.txt");
    QTest::newRow("folders") << QStringLiteral("a/b/c.txt") << QStringLiteral("c.txt");
    QTest::newRow("autostart entry") << QStringLiteral("../.config/autostart/evil.desktop")
                                     << QStringLiteral("evil.desktop");
    // Backslashes count as separators on every platform, so a Windows-style path also leaves only
    // its last part.
    QTest::newRow("backslashes") << QStringLiteral("..\\..\\Startup\\evil.bat") << QStringLiteral("evil.bat");
    QTest::newRow("both kinds") << QStringLiteral("a\\b/c\\d.csv") << QStringLiteral("d.csv");
    // A trailing separator leaves an empty last part, and the part before it is used instead.
    QTest::newRow("ends in a separator") << QStringLiteral("data/") << QStringLiteral("data");

    // Dots and spaces at the ends: no hidden file, no folder of dots.
    QTest::newRow("hidden file") << QStringLiteral(".bashrc") << QStringLiteral("bashrc");
    // Leading dots and spaces are stripped in any mix until another character comes.
    QTest::newRow("dots and spaces before") << QStringLiteral(" . .profile") << QStringLiteral("profile");
    QTest::newRow("dots and spaces after") << QStringLiteral("report.pdf. . ") << QStringLiteral("report.pdf");
    QTest::newRow("dots inside stay") << QStringLiteral("2024.06.30 data..csv")
                                      << QStringLiteral("2024.06.30 data..csv");

    // Nothing is left: the fallback.
    QTest::newRow("empty") << QString() << QStringLiteral("ダウンロード");
    QTest::newRow("only dots") << QStringLiteral("....") << QStringLiteral("ダウンロード");
    QTest::newRow("only a separator") << QStringLiteral("/") << QStringLiteral("ダウンロード");
    // The last part here is "..", which is stripped to nothing; the fallback is used and the
    // earlier part is not.
    QTest::newRow("a parent folder last") << QStringLiteral("report.pdf/..") << QStringLiteral("ダウンロード");
    QTest::newRow("only controls") << QStringLiteral("\n\t\x1b") << QStringLiteral("ダウンロード");

    // What the name would not show, or would show in another order.
    QTest::newRow("line break, ESC, BEL")
        << QStringLiteral("line\nbreak\x1b[31m\a.txt") << QStringLiteral("linebreak[31m.txt");
    // C1 controls such as U+0085 and U+009B are removed, like C0 controls and DEL.
    QTest::newRow("tab, carriage return, DEL, C1 controls")
        << QStringLiteral("a\tb\rc\x7f\u0085\u009b.csv") << QStringLiteral("abc.csv");
    // U+202E would make the name display in reverse order, so it is dropped and the shown order
    // matches the stored one.
    QTest::newRow("right-to-left override")
        << QStringLiteral("report\u202Efdp.desktop") << QStringLiteral("reportfdp.desktop");
    QTest::newRow("embeddings, isolates and marks")
        << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069\u200E\u200F.txt")
        << QStringLiteral("abcdefg.txt");
    QTest::newRow("zero width and byte-order mark") << QStringLiteral("\uFEFFa\u200Bb.txt") << QStringLiteral("ab.txt");
    QTest::newRow("line and paragraph separators")
        << QStringLiteral("a\u2028b\u2029c.txt") << QStringLiteral("abc.txt");
    // A high surrogate without a low partner is removed, so the name can still round-trip through
    // UTF-8.
    QTest::newRow("half a surrogate pair")
        << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b.txt")) << QStringLiteral("ab.txt");
    // The controls between dots and separators leave no trace, and only x remains.
    QTest::newRow("control hides a separator") << QStringLiteral("..\x01/\x01..\x01/x") << QStringLiteral("x");

    // Cut to 255 bytes of UTF-8, the extension kept, whole characters only: 馬 is three
    // bytes, so 84 of them would be one byte too many beside ".txt".
    QTest::newRow("300-byte Japanese name") << QStringLiteral("馬").repeated(100) + QStringLiteral(".txt")
                                            << QStringLiteral("馬").repeated(83) + QStringLiteral(".txt");
    // 𩸽 takes four UTF-8 bytes: 62×4+4 = 252 fits, while 63×4+4 = 256 is over 255.
    QTest::newRow("four-byte characters") << QStringLiteral("𩸽").repeated(70) + QStringLiteral(".txt")
                                          << QStringLiteral("𩸽").repeated(62) + QStringLiteral(".txt");
    // か with a separate voiced mark reads as one letter: the cut never parts them.
    QTest::newRow("combining marks") << QStringLiteral("か\u3099").repeated(50) + QStringLiteral(".csv")
                                     << QStringLiteral("か\u3099").repeated(41) + QStringLiteral(".csv");
    // 251+4 = 255 bytes fits exactly, so nothing is cut.
    QTest::newRow("exactly 255 bytes") << QStringLiteral("a").repeated(251) + QStringLiteral(".csv")
                                       << QStringLiteral("a").repeated(251) + QStringLiteral(".csv");
    // 252+4 = 256 is one byte over, so one "a" is dropped from the stem and ".csv" stays.
    QTest::newRow("256 bytes") << QStringLiteral("a").repeated(252) + QStringLiteral(".csv")
                               << QStringLiteral("a").repeated(251) + QStringLiteral(".csv");
    // With no extension the whole budget goes to the stem: 85×3 = 255.
    QTest::newRow("no extension") << QStringLiteral("馬").repeated(100) << QStringLiteral("馬").repeated(85);
    // An extension that cannot fit is not kept; the name is cut from its end, giving 2+253 = 255
    // bytes.
    QTest::newRow("an extension too long to be one") << QStringLiteral("a.") + QStringLiteral("b").repeated(300)
                                                     << QStringLiteral("a.") + QStringLiteral("b").repeated(253);
    // The 200 "../" parts go first, then the cut works as in the 馬 row: 83×3+4 = 253, while 84
    // would make 256.
    QTest::newRow("a long path, a long name")
        << QStringLiteral("../").repeated(200) + QStringLiteral("馬").repeated(100) + QStringLiteral(".pdf")
        << QStringLiteral("馬").repeated(83) + QStringLiteral(".pdf");
}

void TestDownloadName::serverNameBecomesPlainName()
{
    QFETCH(QString, suggested);
    QFETCH(QString, expected);
    const QString name = plainFileName(suggested);
    QCOMPARE(name, expected);
    // What every name must be, whatever came in.
    QVERIFY(name.toUtf8().size() <= MaxFileNameBytes);
    QVERIFY(!name.contains(u'/') && !name.contains(u'\\'));
    QVERIFY(!name.startsWith(u'.'));
    // A lone surrogate does not survive the UTF-8 round trip, so equality shows no half character
    // is left.
    QVERIFY(QString::fromUtf8(name.toUtf8()) == name); // no half characters
}

void TestDownloadName::longNameIsCutKeepingItsExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << QStringLiteral("race-data.csv") << 13 << QStringLiteral("race-data.csv");
    // "race-data.csv" is 13 bytes; with a limit of 12, one byte comes off the stem and the
    // extension stays.
    QTest::newRow("one byte over") << QStringLiteral("race-data.csv") << 12 << QStringLiteral("race-dat.csv");
    // 13 bytes in all; the limit of 11 leaves 7 bytes for the stem, and 出馬 (6) fits where 出馬表 (9)
    // would not, so the cut falls on a character boundary.
    QTest::newRow("cut within a character") << QStringLiteral("出馬表.pdf") << 11 << QStringLiteral("出馬.pdf");
    // Only the text after the last dot is the extension: ".gz" keeps 3 bytes and "archive.tar" is
    // cut to the 7 bytes left.
    QTest::newRow("only the last extension") << QStringLiteral("archive.tar.gz") << 10 << QStringLiteral("archive.gz");
    // ".pdf" needs 4 of the 6 bytes, and 2 bytes hold no whole character, so the extension is
    // dropped and the stem is cut to 6 bytes.
    QTest::newRow("no space left before the extension") << QStringLiteral("出馬表.pdf") << 6 << QStringLiteral("出馬");
    // The stem "race data. 2" must fit 11 bytes and becomes "race data. "; trailing dots and
    // spaces are then trimmed, giving 9+4 = 13 bytes.
    QTest::newRow("a cut before a space or a dot")
        << QStringLiteral("race data. 2.csv") << 15 << QStringLiteral("race data.csv");
}

void TestDownloadName::longNameIsCutKeepingItsExtension()
{
    QFETCH(QString, name);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    QCOMPARE(fittedFileName(name, maxBytes), expected);
}

// No QApplication is created, since these functions need no GUI.
QTEST_APPLESS_MAIN(TestDownloadName)
#include "TestDownloadName.moc"
