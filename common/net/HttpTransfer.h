#pragma once

#include "CertificateProblem.h"
#include "net/HttpTypes.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSslError;
class QTimer;

// One request on its way. It ends exactly once, with finished(); then it holds either
// the response or the error. It belongs to the client that made it; the caller may
// delete it at any time, which aborts the request.
class HttpTransfer : public QObject
{
    Q_OBJECT

public:
    // Replies larger than this fail, but for a tail read, which keeps only its tail.
    static constexpr qint64 MaxReplySize = 1024 * 1024;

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
    // The time-outs of every transfer started after (see HttpClient::setTimeoutsForTesting()).
    static void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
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
