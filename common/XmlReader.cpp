#include "XmlReader.h"

#include "AppError.h"
#include "Cp932.h"
#include "Logging.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

// True when the document says what it is written in: a byte-order mark, or an
// encoding in its XML declaration.
bool declaresEncoding(const QByteArray &document)
{
    if (document.startsWith("\xEF\xBB\xBF") || document.startsWith("\xFE\xFF") || document.startsWith("\xFF\xFE"))
        return true;
    if (!document.startsWith("<?xml"))
        return false;
    const qsizetype end = document.indexOf("?>");
    static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*="));
    return encoding.match(QString::fromLatin1(document.left(end < 0 ? document.size() : end))).hasMatch();
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

// "a:isAuthenticated" reads as "isAuthenticated": the replies are matched by local
// name, whether or not the prefix is bound to a namespace.
QString localName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? qualified : qualified.mid(colon + 1)).toString();
}

} // namespace

void XmlReader::load(const QByteArray &document)
{
    // A reply that says nothing of its encoding and is not UTF-8 is in the service's
    // code page, as the server's own pages are.
    QXmlStreamReader reader;
    if (!declaresEncoding(document) && !isUtf8(document))
        reader.addData(Cp932::toUnicode(document));
    else
        reader.addData(document);
    // Prefixes are taken as part of the name, so an undeclared one is no fault.
    reader.setNamespaceProcessing(false);
    // A reply is a few hundred bytes; a document that expands entities into more than
    // this is an attack, not a reply, and fails before it costs memory.
    reader.setEntityExpansionLimit(1024);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (onParseStartElement)
                onParseStartElement(localName(reader.qualifiedName()), reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && onParseText)
                onParseText(reader.text().toString());
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        qCWarning(lcHttp).noquote() << "XML reply unreadable at line" << reader.lineNumber() << "column"
                                    << reader.columnNumber() << ":" << reader.errorString();
        throw AppError(QStringLiteral("Xml Parse error"));
    }
}
