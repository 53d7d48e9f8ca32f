/*
 * Checks XmlReader by recording each start-element and text callback it raises as one string and
 * comparing the list with expected lines. The table-driven test covers plain replies, entity
 * replacement, encoding choice with and without a declaration, and prefixed names. The other two
 * tests feed malformed input and a nested entity expansion, and require the AppError message "Xml
 * Parse error". record catches that error after load, so events raised before the failure are
 * still returned and can be compared.
 */
#include "AppError.h"
#include "XmlReader.h"

#include <QElapsedTimer>
#include <QTest>

// A QObject so moc turns the private slots into test functions; QTest runs events once per row
// that events_data adds.
class TestXmlReader : public QObject
{
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void malformedKeepsEarlierEvents();
    void entityExpansionFailsFast();
};

namespace {

// Records the reader's events as one line each: "<name a=1>" or "'text'".
QStringList record(const QByteArray &document, QString *error = nullptr)
{
    // Both callbacks append to this one list, so the entries keep the order in which the reader
    // raised them.
    QStringList events;
    XmlReader reader;
    // The lambdas capture by reference and live only as long as reader, which is destroyed before
    // this function returns. Attributes are written as name=value without quotes, so "<e k=v
    // n=\"1\">" shows an entity-decoded value.
    reader.onParseStartElement = [&](const QString &name, const QXmlStreamAttributes &attributes) {
        QString line = QLatin1Char('<') + name;
        for (const auto &attribute : attributes)
            line += QLatin1Char(' ') + attribute.name().toString() + QLatin1Char('=') + attribute.value().toString();
        events << line + QLatin1Char('>');
    };
    // Single quotes around the text make leading and trailing spaces visible, as the "text not
    // trimmed" row needs.
    reader.onParseText = [&](const QString &text) { events << QLatin1Char('\'') + text + QLatin1Char('\''); };
    // Only AppError is caught; any other exception leaves the test function and fails it.
    try {
        reader.load(document);
    } catch (const AppError &e) {
        // With a null error pointer the message is dropped and only the events are returned.
        if (error)
            *error = e.message();
    }
    return events;
}

} // namespace

void TestXmlReader::events_data()
{
    // Raw bytes go in rather than a QString, so the reader's own encoding choice is what is
    // tested.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("expected");
    // The newlines and indentation between elements produce no event, and end elements never do,
    // so whitespace-only text is left out while text with spaces around it is kept (next row).
    QTest::newRow("reply") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result>\n  "
                                         "<isAuthenticated>true</isAuthenticated>\n  <point>120</point>\n</result>\n")
                           << QStringList {QStringLiteral("<result>"), QStringLiteral("<isAuthenticated>"),
                                           QStringLiteral("'true'"), QStringLiteral("<point>"),
                                           QStringLiteral("'120'")};
    QTest::newRow("text not trimmed") << QByteArray("<a> true </a>")
                                      << QStringList {QStringLiteral("<a>"), QStringLiteral("' true '")};
    // Predefined entities and the character reference &#x41; arrive already replaced inside a
    // single text event.
    QTest::newRow("entities replaced") << QByteArray("<a>x &amp; &lt;y&gt; &#x41;</a>")
                                       << QStringList {QStringLiteral("<a>"), QStringLiteral("'x & <y> A'")};
    // A self-closing element gives one start event and no text event, and the &quot; entities in
    // an attribute value arrive as quote characters.
    QTest::newRow("empty element and attributes")
        << QByteArray("<r><e k=\"v\" n=\"&quot;1&quot;\"/><f/></r>")
        << QStringList {QStringLiteral("<r>"), QStringLiteral("<e k=v n=\"1\">"), QStringLiteral("<f>")};
    // With Shift_JIS declared, the two bytes are read in that encoding and give the one expected
    // character.
    QTest::newRow("shift-jis declared") << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x83\x7C</a>")
                                        << QStringList {QStringLiteral("<a>"), QStringLiteral("'ポ'")};
    // A reply in the service's code page that says nothing of its encoding.
    QTest::newRow("code page, no declaration")
        << QByteArray("<result><isAuthenticated>true</isAuthenticated><m>\x83\x7C\x83\x43\x83\x93\x83\x67</m></result>")
        << QStringList {QStringLiteral("<result>"), QStringLiteral("<isAuthenticated>"), QStringLiteral("'true'"),
                        QStringLiteral("<m>"), QStringLiteral("'ポイント'")};
    // A declaration without encoding= does not force UTF-8 here: the expected result is the
    // code-page reading of the two bytes.
    QTest::newRow("code page, declaration without encoding")
        << QByteArray("<?xml version=\"1.0\"?><a>\xb1\xb2</a>")
        << QStringList {QStringLiteral("<a>"), QStringLiteral("'\uff71\uff72'")};
    // Bytes that form valid UTF-8 stay UTF-8 even with no declaration, so the code-page fallback
    // only takes over for other bytes.
    QTest::newRow("UTF-8 without declaration stays UTF-8")
        << QByteArray("<a>\xe3\x83\x9d</a>") << QStringList {QStringLiteral("<a>"), QStringLiteral("'ポ'")};
    // Element names are read without their prefix, bound or not.
    QTest::newRow("prefix bound to a namespace")
        << QByteArray("<a:result xmlns:a=\"urn:pelorin\"><a:isAuthenticated>true</a:isAuthenticated>"
                      "<a:point>5</a:point></a:result>")
        << QStringList {QStringLiteral("<result a=urn:pelorin>"), QStringLiteral("<isAuthenticated>"),
                        QStringLiteral("'true'"), QStringLiteral("<point>"), QStringLiteral("'5'")};
    // An undeclared prefix is not an error; the local name is reported just as it is for a bound
    // prefix. In the row above, the xmlns:a declaration itself comes through as an attribute named
    // "a".
    QTest::newRow("prefix never declared")
        << QByteArray("<a:result><a:isAuthenticated>true</a:isAuthenticated></a:result>")
        << QStringList {QStringLiteral("<result>"), QStringLiteral("<isAuthenticated>"), QStringLiteral("'true'")};
    // Text after a child element's end is its own event, raised after the child's events, so mixed
    // content keeps document order.
    QTest::newRow("text between elements in order")
        << QByteArray("<a>one<b>two</b>three</a>")
        << QStringList {QStringLiteral("<a>"), QStringLiteral("'one'"), QStringLiteral("<b>"), QStringLiteral("'two'"),
                        QStringLiteral("'three'")};
}

void TestXmlReader::events()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, expected);
    // error starts empty and must stay empty, which proves load threw no AppError for these
    // well-formed rows.
    QString error;
    QCOMPARE(record(document, &error), expected);
    QCOMPARE(error, QString());
}

void TestXmlReader::malformedKeepsEarlierEvents()
{
    QString error;
    // The end tag is misspelt, so parsing fails only after "<point>" and its text have already
    // been raised.
    const QStringList events = record("<result><isAuthenticated>true</isAuthenticated><point>5</pont>", &error);
    // The message is compared as exact text; any other wording fails.
    QCOMPARE(error, QStringLiteral("Xml Parse error"));
    QCOMPARE(events,
             (QStringList {QStringLiteral("<result>"), QStringLiteral("<isAuthenticated>"), QStringLiteral("'true'"),
                           QStringLiteral("<point>"), QStringLiteral("'5'")}));

    // A document that names its encoding is held to it.
    const QByteArray declaredButNot("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\x83\x7C</a>");
    // No root element, an unclosed root, a mismatched end tag, an undefined entity, two roots,
    // UTF-8 declared over bytes that are not UTF-8, and mismatched prefixed names.
    for (const QByteArray &bad :
         {QByteArray("not xml"), QByteArray("<a>"), QByteArray("<a></b>"), QByteArray("<a>&undefined;</a>"),
          QByteArray("<a/><b/>"), declaredButNot, QByteArray("<a:b></a:c>")}) {
        // Cleared for each input, so a message left over from the previous input cannot make this
        // one pass.
        error.clear();
        record(bad, &error);
        // The failing input is printed as the failure message.
        QVERIFY2(error == QStringLiteral("Xml Parse error"), bad.constData());
    }
}

void TestXmlReader::entityExpansionFailsFast()
{
    // Ten levels of ten-fold expansion would make a thousand million characters.
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e0 \"0123456789\">";
    // e0 holds 10 characters and each later entity holds ten references to the one before it, so
    // e1 expands to 100 characters, e2 to 1000, and e9 to 10^10.
    for (int i = 1; i <= 9; ++i) {
        bomb += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            bomb += "&e" + QByteArray::number(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><r>&e9;</r>";
    QElapsedTimer timer;
    timer.start();
    QString error;
    qsizetype textSize = 0;
    // Sums the lengths of all recorded events, so any expanded text that reached the callbacks
    // counts towards the limit.
    for (const QString &event : record(bomb, &error))
        textSize += event.size();
    // The expansion must end in the usual parse error, not in a result.
    QCOMPARE(error, QStringLiteral("Xml Parse error"));
    // Fewer than 100,000 characters reached the callbacks, far below even e4's full expansion of
    // 100,000, so the reader stopped before expanding.
    QVERIFY(textSize < 100000);
    // Wall time of both building the callbacks and parsing must stay under two seconds.
    QVERIFY(timer.elapsed() < 2000);
}

// Builds main on QCoreApplication, which is enough for these tests since they use no GUI.
QTEST_GUILESS_MAIN(TestXmlReader)
#include "TestXmlReader.moc"
