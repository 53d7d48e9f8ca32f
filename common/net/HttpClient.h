#pragma once

#include "CertificateProblem.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSslError;
class QThread;
class QTimer;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// What a request brought back: the status code as its three digits ("200"), the body
// as received, and the response headers (the notifier keeps its validators from them).
struct HttpResponse
{
    QString statusCode;
    QByteArray body;
    HttpHeaders headers;
    // For a read of a resource's tail: true when body starts at the resource's first
    // byte, false when something before it was left out. Always true for other requests.
    bool startsAtBeginning = true;

    QByteArray header(const QByteArray &name) const;
};

// A request that did not end in a complete reply with a status below 300, or a tail read
// answered with the wrong part. statusCode holds the three digits of the status line when
// the request ended on a status ("404", the "307" of a redirect that is not followed, the
// "206" of the wrong part), and is empty when no usable reply arrived: no connection, name
// or TLS error, a certificate that does not check out, time-out, a reply too large to
// accept or one cut short.
class HttpError : public std::exception
{
public:
    enum class Kind
    {
        Status, // a status of 300 or above
        RedirectRefused, // a form post redirected to another origin
        Transport, // no connection, name or TLS error, invalid address
        Certificate, // the server's certificate did not check out: nothing was sent
        TimedOut,
        TooLarge,
        CutShort, // the connection broke before the reply was whole
        Busy, // asked for inside another request's wait
        Cancelled, // ended, or never sent, because the program is closing
        WrongPart, // a tail read answered with a part that does not end at the resource's end
    };

    HttpError(Kind kind, QString statusCode, QString detail, bool serverUnreachable = false);

    Kind kind() const noexcept { return m_kind; }
    const QString &statusCode() const noexcept { return m_statusCode; }
    const QString &detail() const noexcept { return m_detail; }
    const char *what() const noexcept override;
    // For Kind::Certificate: what was wrong with it (None for every other kind).
    CertificateProblem certificateProblem() const noexcept { return m_certificate; }

    // A request refused because the server's certificate did not check out.
    static HttpError certificate(CertificateProblem problem, QString detail);
    // The server could not be reached at all: no connection, its name not found, no route
    // to it, or a time-out. Not a certificate or other TLS problem, nor any reply: the
    // network may come back, and the same request then succeed.
    bool serverUnreachable() const noexcept { return m_unreachable || m_kind == Kind::TimedOut; }

private:
    Kind m_kind;
    QString m_statusCode;
    QString m_detail;
    QByteArray m_what;
    CertificateProblem m_certificate = CertificateProblem::None;
    bool m_unreachable;
};

// One request on its way. It ends exactly once, with finished(); then it holds either
// the response or the error. It belongs to the client that made it; the caller may
// delete it at any time, which aborts the request.
class HttpTransfer : public QObject
{
    Q_OBJECT

public:
    ~HttpTransfer() override;

    bool isFinished() const { return m_finished; }
    bool failed() const { return m_error.has_value(); }
    const HttpResponse &response() const { return m_response; }
    const HttpError &error() const { return *m_error; }

    // Whether a reply of status 2xx whose body brought `received` bytes is short of what
    // it said it would bring: the length of its Content-Length, or for a part (206) the
    // extent its Content-Range names. The headers as received, empty when absent.
    static bool isShortOfItsLength(int status, const QByteArray &contentLength, const QByteArray &contentRange,
                                   qint64 received);
    // The one problem named for what TLS found wrong with a server's certificate (see
    // CertificateProblem for the order); None when none of the errors is the certificate's.
    static CertificateProblem certificateProblemOf(const QList<QSslError> &errors);

signals:
    void finished();

private:
    friend class HttpClient;
    HttpTransfer(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray verb, QByteArray body,
                 qint64 tailBytes, QObject *parent);
    void send();
    void failBeforeStart(HttpError error);

    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    bool followPostRedirect(int status);
    void abortWith(HttpError::Kind kind, const QString &detail);
    QString qtErrorText() const;
    QString where() const;

    QNetworkAccessManager *m_manager;
    QNetworkRequest m_request;
    QByteArray m_verb;
    QByteArray m_requestBody;
    const QUrl m_origin; // where the request was first sent
    qint64 m_tailBytes = 0;
    int m_redirectsLeft = 10;
    QPointer<QNetworkReply> m_reply;
    bool m_droppedHead = false;
    qint64 m_received = 0; // body bytes that arrived, kept or not
    QByteArray m_body;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_totalTimer = nullptr;
    std::optional<HttpError> m_abort; // why we ended the request ourselves
    CertificateProblem m_certificateProblem = CertificateProblem::None; // of the handshake, if it failed so
    HttpResponse m_response;
    std::optional<HttpError> m_error;
    bool m_finished = false;
};

// A post made on a thread of its own, for a thread that is about to be busy without an
// event loop for a while: Qt sends a request only as the event loop of the thread that
// made it runs. The client's start-up sends its log-in so while the web engine starts.
// HttpClient::finish() waits for the reply; deleting the post before cuts it short.
class BackgroundPost : public QObject
{
    Q_OBJECT

public:
    BackgroundPost(const QString &url, const QStringList &lines);
    ~BackgroundPost() override;

    bool isDone() const { return m_done; }

signals:
    void done(); // from the post's thread, once its outcome is set

private:
    friend class HttpClient;
    QThread *m_thread;
    std::atomic<bool> m_done = false;
    std::optional<HttpResponse> m_response;
    std::optional<HttpError> m_error;
    QString m_url;
};

// The programs' way to the servers: transport only. Connections stay open between
// requests; answers never come from a cache; no cookie is kept or sent; replies over
// MaxReplySize, replies cut short and requests that take too long are failures. The
// client's forms share one connection pool for the whole program; the notifier's poll
// helper makes a client with a pool of its own for its one poll.
//
// post() and get() wait for the reply in a local event loop, so the window repaints
// meanwhile. A stop signal or the session's end (OrderlyClose) ends that wait at once,
// and nothing more is sent after it: both throw HttpError::Kind::Cancelled then. Keeping the user's input out during
// that wait is the form's business (its wait guard); only a second wait inside the first is refused here, since it
// would nest one wait in another. startGet() does not wait.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxReplySize = 1024 * 1024;

    enum class Pool
    {
        Shared, // the program's one pool, made at the first request, kept until the end
        Own, // a pool of this client's own, released with it
    };

    explicit HttpClient(QObject *parent = nullptr);
    explicit HttpClient(Pool pool, QObject *parent = nullptr);
    ~HttpClient() override;

    // Posts the lines joined by "&", exactly as given (in the code page's bytes), as a
    // form body. Redirects are followed on the same origin (scheme, host and port) only:
    // a form's fields never go to another server.
    HttpResponse post(const QString &url, const QStringList &lines);
    // The same post, without waiting.
    HttpTransfer *startPost(const QString &url, const QStringList &lines);
    // Waits for a post made on a thread of its own, as post() waits (the wait guard, one
    // wait at a time), and returns or throws what post() would have.
    HttpResponse finish(BackgroundPost &post);
    // A plain GET; extraHeaders carry the notifier's validators. Redirects are followed,
    // never from https to http.
    HttpResponse get(const QString &url, const HttpHeaders &extraHeaders = {});

    // A GET that does not wait. With tailBytes > 0 only the resource's last tailBytes
    // are asked for (a suffix range), and only that many are kept of whatever comes, so
    // a server that sends the whole resource costs no more memory than one that
    // honours the range; MaxReplySize does not apply then. A part (206) that does not
    // run to the resource's end fails the read (HttpError::Kind::WrongPart).
    HttpTransfer *startGet(const QString &url, const HttpHeaders &extraHeaders = {}, qint64 tailBytes = 0);

    // What a form holds while post() or get() waits: made as the wait begins, released
    // when the reply is in (before the caller goes on to show anything). The forms set
    // their InputGuard here, so the transport itself knows nothing of windows.
    using WaitGuard = std::shared_ptr<void> (*)();
    void setWaitGuard(WaitGuard guard) { m_waitGuard = guard; }

    // True while post() or get() waits for a reply.
    static bool requestInProgress();

    // Tests shorten the time-outs so that a stalled server costs them a second.
    static void setTimeoutsForTesting(std::chrono::milliseconds connect, std::chrono::milliseconds total);
    // Tests trust their own certificate authorities besides the system's. A member's machine
    // trusts an authority through the system's store, the hashed folder /etc/ssl/certs,
    // which is all that Qt 6.4 reads (it ignores SSL_CERT_FILE and SSL_CERT_DIR, and has no
    // store per user): a test cannot add to it without changing the machine.
    static void setAuthoritiesForTesting(const QList<QSslCertificate> &authorities);

private:
    HttpTransfer *start(QNetworkRequest request, const QByteArray &verb, const QByteArray &body, qint64 tailBytes);
    static void refuseIfBusy(const char *verb, const QString &url);
    static void refuseIfClosing(const char *verb, const QString &url);
    static HttpError cancelled(const char *verb, const QString &url);
    HttpResponse wait(HttpTransfer *transfer);

    QNetworkAccessManager *m_manager;
    WaitGuard m_waitGuard = nullptr;
};
