/*
 * Gives the binding's scripts a private channel to the client. The constructor draws a random
 * token and injects each resource script, wrapped as a call that receives the token, into the
 * hidden world of every frame. The scripts write reports as console messages prefixed with that
 * token. javaScriptConsoleMessage strips the token and turns the rest into a scriptReport signal.
 * Navigation requests are reported and always accepted.
 */
#include "BrowserPage.h"

#include "PageRequestGuard.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebEngineScriptCollection>

namespace {

QString randomToken()
{
    // 128 bits from the system generator become 32 hex digits after the prefix; the trailing colon
    // ends the token before the report's JSON.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token = QStringLiteral("pelorin-");
    for (quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return token + QLatin1Char(':');
}

QString readScript(const QString &name)
{
    QFile file(QStringLiteral(":/browser/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("browser script %s is missing from the resources", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

} // namespace

BrowserPage::BrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_token(randomToken())
{
    connect(new PageRequestGuard(this), &PageRequestGuard::certificateRefused, this, &BrowserPage::certificateRefused);
    addScript(QStringLiteral("DocumentCreated.js"), QWebEngineScript::DocumentCreation);
    // Not the Deferred point: scripts injected there see the top document before its frames.
    addScript(QStringLiteral("DocumentReady.js"), QWebEngineScript::DocumentReady);
}

QString BrowserPage::scriptCall(const QString &name, const QJsonArray &arguments)
{
    const QString argumentList = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    // For "FocusWindow.js" with no arguments this gives "(<source>)(...[]);". The spread passes
    // each array element as its own argument, so each script file must be a single function
    // expression.
    return QStringLiteral("(%1)(...%2);").arg(readScript(name), argumentList);
}

void BrowserPage::addScript(const QString &name, QWebEngineScript::InjectionPoint injectionPoint)
{
    QWebEngineScript script;
    script.setName(name);
    // The scripts receive the token only through this argument, inside the hidden world.
    script.setSourceCode(scriptCall(name, QJsonArray {m_token}));
    script.setInjectionPoint(injectionPoint);
    script.setWorldId(HiddenFromPageWorld);
    script.setRunsOnSubFrames(true);
    scripts().insert(script);
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    emit navigationRequested(url.toString(QUrl::FullyEncoded));
    return true; // the client watches navigations, it never stops one
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &)
{
    // What a page writes to its console may be anything (its form values, the address
    // with the member's account): it goes nowhere.
    if (!message.startsWith(m_token))
        return;
    // Only a JSON object is reported; any other text after the token is dropped.
    const QJsonDocument report = QJsonDocument::fromJson(QStringView(message).mid(m_token.size()).toUtf8());
    if (report.isObject())
        emit scriptReport(report.object());
}
