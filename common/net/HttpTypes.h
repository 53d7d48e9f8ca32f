#pragma once

#include "CertificateProblem.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>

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
