/*
 * Gives a response's header lookup and builds errors whose what() text is made once at
 * construction: the status code, a space and the detail, or the detail alone when the status code
 * is empty.
 */
#include "net/HttpTypes.h"

#include <utility>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // Names match case-insensitively, and the first of duplicate headers wins; an absent
        // header yields an empty array.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpError::HttpError(Kind kind, QString statusCode, QString detail, bool serverUnreachable)
    : m_kind(kind)
    , m_statusCode(std::move(statusCode))
    , m_detail(std::move(detail))
    , m_what((m_statusCode.isEmpty() ? m_detail : m_statusCode + QLatin1Char(' ') + m_detail).toUtf8())
    , m_unreachable(serverUnreachable)
{
}

const char *HttpError::what() const noexcept
{
    return m_what.constData();
}

HttpError HttpError::certificate(CertificateProblem problem, QString detail)
{
    HttpError error(Kind::Certificate, {}, std::move(detail));
    // Set after construction because the constructor takes no problem, and such an error keeps
    // serverUnreachable() false.
    error.m_certificate = problem;
    return error;
}
