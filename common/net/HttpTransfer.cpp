#include "net/HttpTransfer.h"

#include "Logging.h"
#include "net/ContentRange.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace {

std::chrono::milliseconds g_connectTimeout {30000};
std::chrono::milliseconds g_totalTimeout {60000};

// What a tail read lets Qt hold of a reply at a time (see HttpTransfer::send()).
constexpr qint64 TailReadBuffer = 64 * 1024;

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Scheme, host and port, with the scheme's default port filled in.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) {
        return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// For the log: what was wrong with a certificate.
const char *problemName(CertificateProblem problem)
{
    switch (problem) {
    case CertificateProblem::None:
        break;
    case CertificateProblem::WrongHost:
        return "issued for another host";
    case CertificateProblem::Expired:
        return "expired or not yet valid";
    case CertificateProblem::UnknownAuthority:
        return "issued by an unknown authority";
    case CertificateProblem::Other:
        return "not valid";
    }
    return "none";
}

// For the log: a server's header, short and printable.
QString shown(const QByteArray &header)
{
    QByteArray text = header.left(100);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c < ' ' || c > '~'; }, '?');
    return QString::fromLatin1(text);
}

} // namespace

HttpTransfer::HttpTransfer(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb, QByteArray body,
                           qint64 tailBytes, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_request(std::move(request))
    , m_verb(std::move(verb))
    , m_requestBody(std::move(body))
    , m_origin(m_request.url())
    , m_tailBytes(tailBytes)
    , m_connectTimer(new QTimer(this))
    , m_totalTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_totalTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this,
            [this] { abortWith(HttpError::Kind::TimedOut, QStringLiteral("connection timed out")); });
    connect(m_totalTimer, &QTimer::timeout, this,
            [this] { abortWith(HttpError::Kind::TimedOut, QStringLiteral("request timed out")); });
    m_totalTimer->start(g_totalTimeout);
}

void HttpTransfer::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    g_connectTimeout = connect;
    g_totalTimeout = total;
}

void HttpTransfer::send()
{
    m_reply = m_verb == "POST" ? m_manager->post(m_request, m_requestBody) : m_manager->get(m_request);
    // A tail read holds what a ranged reply would, whatever the server sends: Qt takes no
    // more from the connection than this buffer holds until the transfer has read it
    // (onReadyRead), so a whole resource passes a buffer at a time instead of piling up
    // faster than it is trimmed. Set now, before the reply has started.
    if (m_tailBytes > 0)
        m_reply->setReadBufferSize(std::max(m_tailBytes, TailReadBuffer));
    // The connect time-out ends once the request is on the wire; the total one never does.
    connect(m_reply, &QNetworkReply::requestSent, m_connectTimer, &QTimer::stop);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpTransfer::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpTransfer::onFinished);
    // Left unanswered, the errors end the handshake before the request is sent: no
    // certificate error is ever ignored. They only say which problem it was.
    connect(m_reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_certificateProblem = certificateProblemOf(errors); });
    m_connectTimer->start(g_connectTimeout);
}

HttpTransfer::~HttpTransfer()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void HttpTransfer::failBeforeStart(HttpError error)
{
    m_abort = std::move(error);
    QMetaObject::invokeMethod(this, &HttpTransfer::onFinished, Qt::QueuedConnection);
}

QString HttpTransfer::where() const
{
    return QString::fromLatin1(m_verb) + QLatin1Char(' ') + loggableUrl(m_request.url());
}

void HttpTransfer::abortWith(HttpError::Kind kind, const QString &detail)
{
    if (!m_abort)
        m_abort = HttpError(kind, {}, detail);
    if (m_reply)
        m_reply->abort(); // finishes the reply at once
}

void HttpTransfer::onMetaDataChanged()
{
    // A reply announced as too large fails before its body is read. A tail read keeps
    // only its tail of any length, and a failing status has its body dropped unread.
    const int status = statusOf(m_reply);
    if (m_tailBytes > 0 || status >= 300)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > MaxReplySize)
        abortWith(HttpError::Kind::TooLarge, QStringLiteral("reply announced as too large"));
}

void HttpTransfer::onReadyRead()
{
    const QByteArray chunk = m_reply->readAll();
    if (statusOf(m_reply) >= 300)
        return; // the body of a failing status is never read
    m_received += chunk.size();
    m_body += chunk;
    if (m_tailBytes > 0) {
        if (m_body.size() > m_tailBytes) {
            m_body.remove(0, m_body.size() - m_tailBytes);
            m_droppedHead = true;
        }
    } else if (m_body.size() > MaxReplySize) {
        abortWith(HttpError::Kind::TooLarge, QStringLiteral("reply too large"));
    }
}

QString HttpTransfer::qtErrorText() const
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(m_reply->error());
    // Qt's text may name the address; the log shows it only without its query.
    QString text = m_reply->errorString();
    const QUrl url = m_request.url();
    text.replace(url.toString(), loggableUrl(url));
    text.replace(url.toString(QUrl::FullyEncoded), loggableUrl(url));
    return QString::fromLatin1(name) + QStringLiteral(": ") + text;
}

bool HttpTransfer::isShortOfItsLength(int status, const QByteArray &contentLength, const QByteArray &contentRange,
                                      qint64 received)
{
    // Qt at times takes a connection closed in the middle of a body for the body's end
    // and says nothing; the announced length tells. (A chunked body has no length to
    // hold it to: there Qt's own error is all there is.) A 204 has no body to measure.
    if (status == 204)
        return false;
    if (status == 206) {
        // A part names its own extent, whatever carries it.
        const ByteRange range = parseContentRange(contentRange);
        // Held to the part's extent as last - first, which cannot overflow as its size can.
        if (range.isValid() && received <= range.last - range.first)
            return true;
    }
    qint64 length = 0;
    return wholeNumber(contentLength.trimmed(), &length) && received < length;
}

CertificateProblem HttpTransfer::certificateProblemOf(const QList<QSslError> &errors)
{
    bool wrongHost = false;
    bool expired = false;
    bool unknownAuthority = false;
    bool other = false;
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::NoError:
            break;
        case QSslError::HostNameMismatch:
            wrongHost = true;
            break;
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            expired = true;
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
            unknownAuthority = true;
            break;
        default:
            other = true;
            break;
        }
    }
    if (wrongHost)
        return CertificateProblem::WrongHost;
    if (expired)
        return CertificateProblem::Expired;
    if (unknownAuthority)
        return CertificateProblem::UnknownAuthority;
    return other ? CertificateProblem::Other : CertificateProblem::None;
}

// A form post follows a redirect only on its own origin, so its fields never reach
// another server. Qt is not asked to follow: it re-sends a post's body unreliably.
bool HttpTransfer::followPostRedirect(int status)
{
    if (m_verb != "POST" || !QList<int> {301, 302, 303, 307, 308}.contains(status))
        return false;
    const QByteArray location = m_reply->rawHeader("Location");
    if (location.isEmpty())
        return false;
    const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(location));
    if (!sameOrigin(m_origin, target)) {
        m_abort = HttpError(
            HttpError::Kind::RedirectRefused, QString::number(status),
            QStringLiteral("redirected to another origin, %1").arg(loggableUrl(target.adjusted(QUrl::RemovePath))));
        return false;
    }
    if (m_redirectsLeft-- <= 0) {
        m_abort = HttpError(HttpError::Kind::Status, QString::number(status), QStringLiteral("too many redirects"));
        return false;
    }
    qCDebug(lcHttp).noquote() << where() << "redirected with" << status << "to" << loggableUrl(target);
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_request.setUrl(target);
    // 307 and 308 repeat the post as it was; the older codes turn it into a plain GET.
    if (status != 307 && status != 308) {
        m_verb = QByteArrayLiteral("GET");
        m_requestBody.clear();
        m_request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    send();
    return true;
}

void HttpTransfer::onFinished()
{
    if (m_finished)
        return;
    if (m_reply && !m_abort && m_reply->bytesAvailable() > 0)
        onReadyRead();

    const int status = m_reply ? statusOf(m_reply) : 0;
    if (!m_abort && followPostRedirect(status))
        return;
    m_connectTimer->stop();
    m_totalTimer->stop();
    if (m_abort) {
        m_error = m_abort;
    } else if (status == 0 && m_certificateProblem != CertificateProblem::None) {
        // The handshake failed on the certificate, before the request went out.
        m_error = HttpError::certificate(m_certificateProblem,
                                         QStringLiteral("certificate refused (%1): %2")
                                             .arg(QLatin1String(problemName(m_certificateProblem)), qtErrorText()));
    } else if (status == 0) {
        // Nothing answered: the errors of a network that is down (or of a server that is)
        // are told from those of a server that did answer, in a way that was refused.
        static const QList<QNetworkReply::NetworkError> Unreachable {
            QNetworkReply::ConnectionRefusedError,
            QNetworkReply::HostNotFoundError,
            QNetworkReply::TimeoutError,
            QNetworkReply::TemporaryNetworkFailureError,
            QNetworkReply::NetworkSessionFailedError,
            QNetworkReply::UnknownNetworkError,
            QNetworkReply::ProxyConnectionRefusedError,
            QNetworkReply::ProxyNotFoundError,
            QNetworkReply::ProxyTimeoutError,
        };
        m_error = HttpError(HttpError::Kind::Transport, {}, qtErrorText(), Unreachable.contains(m_reply->error()));
    } else if (status >= 300) {
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        m_error = HttpError(HttpError::Kind::Status, QString::number(status),
                            QStringLiteral("server replied %1 %2").arg(status).arg(reason));
    } else if (m_reply->error() != QNetworkReply::NoError
               || isShortOfItsLength(status, m_reply->rawHeader("Content-Length"), m_reply->rawHeader("Content-Range"),
                                     m_received)) {
        // A 2xx whose connection broke before the announced length or the last chunk:
        // what came is a fragment, never the reply.
        m_error = HttpError(HttpError::Kind::CutShort, {},
                            QStringLiteral("reply cut short after %1 bytes (%2)").arg(m_received).arg(qtErrorText()));
    } else if (m_tailBytes > 0 && status == 206
               && !parseContentRange(m_reply->rawHeader("Content-Range")).endsTheResource()) {
        // Only a part that runs to the resource's end is its tail, and only one that also
        // starts at its first byte is all of it. Any other (the first bytes of a longer
        // resource, bytes from its middle, a length unknown) tells nothing of its end.
        m_error = HttpError(HttpError::Kind::WrongPart, QString::number(status),
                            QStringLiteral("the part sent, %1, does not end where the resource ends")
                                .arg(shown(m_reply->rawHeader("Content-Range"))));
    }

    if (m_error) {
        if (m_error->kind() == HttpError::Kind::Status && status == 304)
            qCDebug(lcHttp).noquote() << where() << "unchanged (304)";
        else
            qCWarning(lcHttp).noquote() << where() << "failed:" << m_error->detail();
    } else {
        m_response.statusCode = QString::number(status);
        m_response.body = std::move(m_body);
        for (const auto &pair : m_reply->rawHeaderPairs())
            m_response.headers.append(pair);
        if (m_tailBytes > 0) {
            // A part here runs to the resource's end (see above): from the first byte, it is
            // all of it.
            m_response.startsAtBeginning = !m_droppedHead
                && (status != 206
                    || parseContentRange(m_response.header(QByteArrayLiteral("Content-Range"))).first == 0);
        }
        qCDebug(lcHttp).noquote() << where() << "answered" << status << "with" << m_response.body.size() << "bytes";
    }
    m_body.clear();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_finished = true;
    emit finished();
}
