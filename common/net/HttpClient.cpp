#include "net/HttpClient.h"

#include "Closing.h"
#include "Cp932.h"
#include "Logging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>

namespace {

bool g_requestInProgress = false;
QList<QSslCertificate> g_testAuthorities; // set by tests only

// The account requests carry no log-in state of their own and the log is public: a
// cookie a server sets is neither kept nor sent back.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QNetworkAccessManager *makeManager(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    manager->setCookieJar(new NoCookieJar(manager));
    return manager;
}

// The client's forms share one pool, so a connection opened by the log-in serves the
// dialogs after it. It goes with the application object.
QNetworkAccessManager *sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = makeManager(QCoreApplication::instance());
    return manager;
}

class InProgressFlag
{
public:
    InProgressFlag() { g_requestInProgress = true; }
    ~InProgressFlag() { g_requestInProgress = false; }
};

} // namespace

HttpClient::HttpClient(QObject *parent)
    : HttpClient(Pool::Shared, parent)
{
}

HttpClient::HttpClient(Pool pool, QObject *parent)
    : QObject(parent)
    , m_manager(pool == Pool::Shared ? sharedManager() : makeManager(this))
{
}

HttpClient::~HttpClient()
{
    // Requests still under way end before the pool that carries them.
    qDeleteAll(findChildren<HttpTransfer *>(Qt::FindDirectChildrenOnly));
}

bool HttpClient::requestInProgress()
{
    return g_requestInProgress;
}

void HttpClient::setTimeoutsForTesting(std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    HttpTransfer::setTimeouts(connect, total);
}

void HttpClient::setAuthoritiesForTesting(const QList<QSslCertificate> &authorities)
{
    g_testAuthorities = authorities;
}

HttpResponse HttpClient::post(const QString &url, const QStringList &lines)
{
    refuseIfBusy("POST", url);
    refuseIfClosing("POST", url);
    return wait(startPost(url, lines));
}

HttpTransfer *HttpClient::startPost(const QString &url, const QStringList &lines)
{
    QNetworkRequest request {QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The lines are already in the form the server expects; they go out as the
    // code page's bytes, with no encoding of their own.
    return start(request, QByteArrayLiteral("POST"), Cp932::fromUnicode(lines.join(QLatin1Char('&'))), 0);
}

HttpResponse HttpClient::finish(BackgroundPost &post)
{
    refuseIfBusy("POST", post.m_url);
    refuseIfClosing("POST", post.m_url);
    const InProgressFlag inProgress;
    const std::shared_ptr<void> guard = m_waitGuard ? m_waitGuard() : nullptr;
    QEventLoop loop;
    connect(&post, &BackgroundPost::done, &loop, &QEventLoop::quit);
    const Closing::EndsLoop endsOnClose(loop);
    // Set before done() is sent: either it is set now, or the signal is still to come.
    if (!post.m_done)
        loop.exec();
    if (!post.m_done && Closing::isUnderWay())
        throw cancelled("POST", post.m_url);
    if (!post.m_done)
        throw HttpError(HttpError::Kind::Transport, {}, QStringLiteral("the wait ended before the reply"));
    if (post.m_error)
        throw *post.m_error;
    return *post.m_response;
}

HttpResponse HttpClient::get(const QString &url, const HttpHeaders &extraHeaders)
{
    refuseIfBusy("GET", url);
    refuseIfClosing("GET", url);
    QNetworkRequest request {QUrl(url)};
    for (const auto &[name, value] : extraHeaders)
        request.setRawHeader(name, value);
    return wait(start(request, QByteArrayLiteral("GET"), {}, 0));
}

HttpTransfer *HttpClient::startGet(const QString &url, const HttpHeaders &extraHeaders, qint64 tailBytes)
{
    QNetworkRequest request {QUrl(url)};
    for (const auto &[name, value] : extraHeaders)
        request.setRawHeader(name, value);
    if (tailBytes > 0)
        request.setRawHeader("Range", "bytes=-" + QByteArray::number(tailBytes));
    return start(request, QByteArrayLiteral("GET"), {}, tailBytes);
}

HttpTransfer *HttpClient::start(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                                qint64 tailBytes)
{
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; TALWinInetHTTPClient)");
    request.setRawHeader("Connection", "Keep-Alive");
    // Bodies come as they are stored: the length a server announces is then the length
    // that must arrive, which is how a reply cut short is told from a whole one.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (verb == "POST")
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!g_testAuthorities.isEmpty()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + g_testAuthorities);
        request.setSslConfiguration(tls);
    }
    const QUrl url = request.url();
    auto *transfer = new HttpTransfer(m_manager, std::move(request), verb, body, tailBytes, this);
    if (!url.isValid() || url.isRelative())
        transfer->failBeforeStart(HttpError(HttpError::Kind::Transport, {}, QStringLiteral("invalid address")));
    else
        transfer->send();
    return transfer;
}

void HttpClient::refuseIfBusy(const char *verb, const QString &url)
{
    if (!g_requestInProgress)
        return;
    // A timer or a queued call that fires inside another request's wait would nest a
    // second wait in the first.
    qCWarning(lcHttp).noquote() << verb << loggableUrl(QUrl(url)) << "refused: another request is under way";
    throw HttpError(HttpError::Kind::Busy, {}, QStringLiteral("another request is under way"));
}

HttpError HttpClient::cancelled(const char *verb, const QString &url)
{
    qCDebug(lcHttp).noquote() << verb << loggableUrl(QUrl(url)) << "ended: the program is closing";
    return HttpError(HttpError::Kind::Cancelled, {}, QStringLiteral("the program is closing"));
}

void HttpClient::refuseIfClosing(const char *verb, const QString &url)
{
    // Nobody waits for the answer any more: a request the closing program would only drop
    // is not sent at all.
    if (Closing::isUnderWay())
        throw cancelled(verb, url);
}

HttpResponse HttpClient::wait(HttpTransfer *transfer)
{
    const std::unique_ptr<HttpTransfer> owned(transfer);
    const InProgressFlag inProgress;
    const std::shared_ptr<void> guard = m_waitGuard ? m_waitGuard() : nullptr;
    if (!transfer->isFinished()) {
        QEventLoop loop;
        connect(transfer, &HttpTransfer::finished, &loop, &QEventLoop::quit);
        const Closing::EndsLoop endsOnClose(loop);
        loop.exec();
    }
    // The transfer goes with `owned`, which aborts what is still under way.
    if (!transfer->isFinished() && Closing::isUnderWay())
        throw cancelled(transfer->m_verb.constData(), transfer->m_request.url().toString());
    if (!transfer->isFinished())
        throw HttpError(HttpError::Kind::Transport, {}, QStringLiteral("the wait ended before the reply"));
    if (transfer->failed())
        throw transfer->error();
    return transfer->response();
}
