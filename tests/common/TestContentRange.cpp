/*
 * Data-driven Qt tests feed Content-Range header texts to parseContentRange and decimal strings to
 * wholeNumber, then compare what they yield. Each _data slot builds named rows whose columns the
 * matching slot fetches by the same names, and the framework runs that slot once per row. A
 * refused header is expected to yield -1 for first, last and complete.
 */
#include "net/ContentRange.h"

#include <QTest>

// The extent a reply announces, read apart from any server: the edges a real server
// seldom sends (numbers past 64 bits, ranges that name bytes the resource cannot have)
// and the values the transfer goes on to measure a part by.
class TestContentRange : public QObject
{
    Q_OBJECT

private slots:
    void contentRange_data();
    void contentRange();
    void wholeNumber_data();
    void wholeNumber();
};

void TestContentRange::contentRange_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("first"); // -1 for all three when the header is refused
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("complete");
    QTest::addColumn<bool>("endsTheResource");

    const auto row = [](const char *name, const char *header, qint64 first, qint64 last, qint64 complete, bool ends) {
        QTest::newRow(name) << QByteArray(header) << first << last << complete << ends;
    };
    // Refused rows set first, last and complete to -1 and endsTheResource to false.
    const auto refused = [&row](const char *name, const char *header) { row(name, header, -1, -1, -1, false); };

    row("a part from the middle", "bytes 100-199/200", 100, 199, 200, true);
    row("length unknown", "bytes 100-199/*", 100, 199, -1, false);
    row("one byte of one", "bytes 0-0/1", 0, 0, 1, true);
    row("a tab after the unit", "bytes\t0-9/10", 0, 9, 10, true);
    // A length of 10 has its final byte at 9, so a last of 8 stops one short: the range is valid
    // but does not end the resource.
    row("short of the end", "bytes 0-8/10", 0, 8, 10, false);
    // The complete length is the largest qint64, so the last possible byte is one below it and the
    // range ends the resource.
    row("the largest length there is", "bytes 0-9223372036854775806/9223372036854775807", 0,
        Q_INT64_C(9223372036854775806), Q_INT64_C(9223372036854775807), true);
    refused("a length past 64 bits", "bytes 0-9/9223372036854775808");
    refused("a last byte past 64 bits", "bytes 0-99999999999999999999/*");
    refused("last before first", "bytes 9-0/10");
    // A length of 10 covers bytes 0 to 9, so a last byte of 10 names a byte the resource cannot
    // have.
    refused("last at the length", "bytes 0-10/10");
    refused("nothing satisfied", "bytes */10");
    refused("a negative first", "bytes -1-9/10");
    refused("a space inside the range", "bytes 0 -9/10");
    refused("an empty length", "bytes 0-9/");
    refused("two lengths", "bytes 0-9/10/10");
    refused("the slash before the dash", "bytes 0/9-10");
    refused("the unit alone", "bytes ");
    refused("empty", "");
}

void TestContentRange::contentRange()
{
    QFETCH(QByteArray, header);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, complete);
    QFETCH(bool, endsTheResource);

    const ByteRange range = parseContentRange(header);
    QCOMPARE(range.first, first);
    QCOMPARE(range.last, last);
    QCOMPARE(range.complete, complete);
    // Validity is judged from first alone, because every refused row gives first as -1 and every
    // accepted row gives 0 or more.
    QCOMPARE(range.isValid(), first >= 0);
    QCOMPARE(range.endsTheResource(), endsTheResource);
}

void TestContentRange::wholeNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("value"); // when read

    QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
    QTest::newRow("leading zeros") << QByteArray("007") << true << qint64(7);
    QTest::newRow("the largest") << QByteArray("9223372036854775807") << true << Q_INT64_C(9223372036854775807);
    // One past the largest qint64 must be refused instead of wrapping to a negative value.
    QTest::newRow("one past the largest") << QByteArray("9223372036854775808") << false << qint64(0);
    QTest::newRow("a sign") << QByteArray("+1") << false << qint64(0);
    QTest::newRow("hexadecimal") << QByteArray("0x10") << false << qint64(0);
    QTest::newRow("a space") << QByteArray(" 1") << false << qint64(0);
    QTest::newRow("empty") << QByteArray() << false << qint64(0);
}

void TestContentRange::wholeNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, read);
    QFETCH(qint64, value);

    qint64 result = -1;
    QCOMPARE(::wholeNumber(text, &result), read);
    // Only an accepted text has its value checked, so whatever wholeNumber leaves in result on a
    // refusal is not compared.
    if (read)
        QCOMPARE(result, value);
}

QTEST_GUILESS_MAIN(TestContentRange)
#include "TestContentRange.moc"
