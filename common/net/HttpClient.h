#pragma once

#include "net/BackgroundPost.h"
#include "net/HttpTransfer.h"
#include "net/HttpTypes.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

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
    static constexpr qint64 MaxReplySize = HttpTransfer::MaxReplySize;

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
