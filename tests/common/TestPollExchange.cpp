/*
 * Writes requests and results with PollExchange and reads them back, checking that each field
 * returns byte for byte: empty, binary and multi-line values, and an absent line as distinct from
 * an empty one. A refusal table starts from valid request and result texts, alters them, and
 * checks that readRequest or readResult returns no value with a reason that begins with the
 * expected words. The texts show the format: a header line with a version number, key-value lines
 * with percent-encoded values, and an end line.
 */
#include "PollExchange.h"

#include <QTest>

using PollExchange::Request;
using PollExchange::Result;
using Outcome = PollExchange::Result::Outcome;

// Lets QTest data columns hold Outcome values.
Q_DECLARE_METATYPE(Outcome)

// What the notifier and its poll helper pass between them: whatever bytes the server's
// validators and the log's line hold come through as they were, and a message that is cut
// short, of another version or not one at all is refused, never half read.
class TestPollExchange : public QObject
{
    Q_OBJECT

private slots:
    void requestRoundTrip_data();
    void requestRoundTrip();
    void resultRoundTrip_data();
    void resultRoundTrip();
    void refused_data();
    void refused();
};

void TestPollExchange::requestRoundTrip_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<qint64>("tail");
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");

    // Empty validators must come back empty.
    QTest::newRow("first poll: no validators") << QStringLiteral("http://127.0.0.1:18080/pelorin/sql/sql_log.txt")
                                               << qint64(4096) << QByteArray() << QByteArray();
    QTest::newRow("validators with blanks, quotes, percent signs")
        << QStringLiteral("https://www.example.jp/pelorin/sql/sql_log.txt?a=b c&d=%41") << qint64(4096)
        << QByteArray("W/\"a b%41\"") << QByteArray("Fri, 22 Jul 2011 09:00:00 GMT");
    // The explicit length of 10 keeps the NUL byte and the c after it. The "end" line inside the
    // value checks that a value cannot close the message early.
    QTest::newRow("line breaks and control bytes in a value")
        << QStringLiteral("http://127.0.0.1/ログ") << qint64(0) << QByteArray("a\r\nend\nb\0c", 10)
        << QByteArray("\x7f\xff");
}

void TestPollExchange::requestRoundTrip()
{
    QFETCH(QString, url);
    QFETCH(qint64, tail);
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);

    // Aggregate order is url, tailBytes, etag, lastModified, matching the comparisons below.
    const QByteArray text = PollExchange::writeRequest({url, tail, etag, lastModified});
    QString error;
    const std::optional<Request> read = PollExchange::readRequest(text, &error);
    // On a failed read, the reason is printed with the failure.
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->url, url);
    QCOMPARE(read->tailBytes, tail);
    QCOMPARE(read->etag, etag);
    QCOMPARE(read->lastModified, lastModified);
}

void TestPollExchange::resultRoundTrip_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<bool>("hasLine");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a line in Japanese") << Outcome::Read << QByteArray("\"v1\"")
                                        << QByteArray("Fri, 22 Jul 2011 09:00:00 GMT") << true
                                        << QStringLiteral("2011/07/22 09:00:00 ｱｲ 全更新") << QString();
    // An empty last line and no whole line are both "no news", but not the same reply.
    QTest::newRow("an empty last line") << Outcome::Read << QByteArray() << QByteArray() << true << QString()
                                        << QString();
    // Validators still come back while the line stays absent.
    QTest::newRow("no whole line") << Outcome::Read << QByteArray("x") << QByteArray() << false << QString()
                                   << QString();
    QTest::newRow("unchanged") << Outcome::Unchanged << QByteArray() << QByteArray() << false << QString() << QString();
    // A newline and a percent sign in the reason must survive the encoding.
    QTest::newRow("failed, the reason over lines") << Outcome::Failed << QByteArray() << QByteArray() << false
                                                   << QString() << QStringLiteral("500 server replied 500\nend\n100%");
}

void TestPollExchange::resultRoundTrip()
{
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(bool, hasLine);
    QFETCH(QString, line);
    QFETCH(QString, reason);

    Result result;
    result.outcome = outcome;
    result.etag = etag;
    result.lastModified = lastModified;
    // Left unset when hasLine is false, so the round trip must keep the optional's presence, not
    // just its text.
    if (hasLine)
        result.line = line;
    result.reason = reason;
    QString error;
    const std::optional<Result> read = PollExchange::readResult(PollExchange::writeResult(result), &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->outcome, outcome);
    QCOMPARE(read->etag, etag);
    QCOMPARE(read->lastModified, lastModified);
    // Presence is checked on its own, because value_or turns both an absent line and an empty one
    // into an empty string.
    QCOMPARE(read->line.has_value(), hasLine);
    QCOMPARE(read->line.value_or(QString()), line);
    QCOMPARE(read->reason, reason);
}

void TestPollExchange::refused_data()
{
    QTest::addColumn<bool>("request"); // else a result
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // the start of the reason given

    // A valid result, its value percent-encoded with each slash as %2F; the rows below alter
    // copies of it.
    const QByteArray result = "pelorin-news-poll 1\noutcome read\nline 2011%2F07%2F22\nend\n";
    const QByteArray request = "pelorin-news-poll 1\nurl http%3A%2F%2F127.0.0.1%2Flog\ntail 4096\nend\n";
    QTest::newRow("nothing") << false << QByteArray() << "not the format";
    QTest::newRow("not one at all") << false << QByteArray("2011/07/22 09:00:00\n") << "not the format";
    // Only the version in the header differs.
    QTest::newRow("another version") << false << QByteArray(result).replace(" 1\n", " 2\n") << "not the format";
    QTest::newRow("cut before the end line") << false << result.left(result.indexOf("end")) << "cut short";
    // Ends partway through the line's value.
    QTest::newRow("cut inside a line") << false << result.left(result.indexOf("%2F22")) << "cut short";
    // Drops the final two bytes, so the last line reads "en" with no newline.
    QTest::newRow("cut inside the end line") << false << result.left(result.size() - 2) << "cut short";
    // Text after the end line counts as cut short too.
    QTest::newRow("more after the end") << false << result + "line x\n"
                                        << "cut short";
    QTest::newRow("unknown key") << false << QByteArray(result).replace("line ", "lines ") << "unknown line";
    // A second line key is placed just before the end line.
    QTest::newRow("a key twice") << false << QByteArray(result).replace("end\n", "line x\nend\n") << "line given twice";
    // A raw slash and blank inside a value; the reason names the key.
    QTest::newRow("a value not encoded") << false << QByteArray(result).replace("%2F", "/ ") << "the value of line";
    QTest::newRow("unknown outcome") << false << QByteArray(result).replace("read", "news") << "no known outcome";
    QTest::newRow("no outcome") << false << QByteArray(result).replace("outcome read\n", "") << "no known outcome";
    // Appends MaxMessageSize bytes, so the whole text is over the limit.
    QTest::newRow("far too long") << false << result + QByteArray(PollExchange::MaxMessageSize, 'x') << "longer than";
    QTest::newRow("request without a tail")
        << true << QByteArray(request).replace("tail 4096\n", "") << "no address or no tail size";
    // A negative tail gets the same reason as a missing one.
    QTest::newRow("request with a negative tail")
        << true << QByteArray(request).replace("4096", "-1") << "no address or no tail size";
    // A result's keys are unknown to the request reader, so neither kind of message passes for the
    // other.
    QTest::newRow("a result for a request") << true << result << "unknown line";
}

void TestPollExchange::refused()
{
    QFETCH(bool, request);
    QFETCH(QByteArray, text);
    QFETCH(QString, error);

    QString reason;
    // The request column chooses which reader gets the text.
    const bool read = request ? PollExchange::readRequest(text, &reason).has_value()
                              : PollExchange::readResult(text, &reason).has_value();
    QVERIFY(!read);
    // Only the start of the reason is compared, so a reason may add detail such as the key it
    // concerns.
    QVERIFY2(reason.startsWith(error), qPrintable(reason));
}

QTEST_GUILESS_MAIN(TestPollExchange)
#include "TestPollExchange.moc"
