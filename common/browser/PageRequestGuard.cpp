/*
 * Turns down at once every request that a QWebEnginePage raises through the signals connected
 * here, and logs each one with its origin passed through loggableUrl. A certificate error is
 * rejected and then passed on as certificateRefused. The engine's error type is mapped by
 * problemOf, so the view can show its own message instead of the engine's. The guard is a child of
 * the page, so it and its connections end with the page.
 */
#include "PageRequestGuard.h"

#include "Logging.h"

#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

PageRequestGuard::PageRequestGuard(QWebEnginePage *page)
    : QObject(page)
{
    // The lambda captures the page rather than the guard, because the answer is given on the page
    // for that exact origin and feature pair.
    connect(page, &QWebEnginePage::featurePermissionRequested, this,
            [page](const QUrl &securityOrigin, QWebEnginePage::Feature feature) {
                qCDebug(lcBrowser) << "permission refused:" << feature << "for" << loggableUrl(securityOrigin);
                page->setFeaturePermission(securityOrigin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    // The error is rejected before certificateRefused goes out, so whoever receives the signal
    // sees a decision already made.
    connect(page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
        qCWarning(lcBrowser) << "certificate refused for" << loggableUrl(error.url()) << ":" << error.type()
                             << error.description();
        // The signal hands over a const reference, and rejectCertificate is not const, so the call
        // is made on a copy.
        QWebEngineCertificateError(error).rejectCertificate();
        emit certificateRefused(error.url(), problemOf(error.type()));
    });
    connect(page, &QWebEnginePage::fileSystemAccessRequested, this, [](QWebEngineFileSystemAccessRequest request) {
        qCDebug(lcBrowser) << "file system access refused for" << loggableUrl(request.origin());
        request.reject();
    });
    connect(page, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) {
                qCDebug(lcBrowser) << "scheme handler refused:" << request.scheme() << "for"
                                   << loggableUrl(request.origin());
                request.reject();
            });
    connect(page, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) {
        qCDebug(lcBrowser) << "storage quota refused for" << loggableUrl(request.origin());
        request.reject();
    });
    connect(page, &QWebEnginePage::fullScreenRequested, this, [](QWebEngineFullScreenRequest request) {
        qCDebug(lcBrowser) << "full screen refused for" << loggableUrl(request.origin());
        request.reject();
    });
    // selectNone answers the server's request with no certificate; whether the connection goes on
    // is up to the server.
    connect(page, &QWebEnginePage::selectClientCertificate, this, [](QWebEngineClientCertificateSelection selection) {
        qCDebug(lcBrowser) << "no client certificate given to" << loggableUrl(selection.host());
        selection.selectNone();
    });
}

// Three engine types map one to one, for example CertificateDateInvalid to Expired; any other
// value of the enum gives Other.
CertificateProblem PageRequestGuard::problemOf(QWebEngineCertificateError::Type type)
{
    switch (type) {
    case QWebEngineCertificateError::CertificateCommonNameInvalid:
        return CertificateProblem::WrongHost;
    case QWebEngineCertificateError::CertificateDateInvalid:
        return CertificateProblem::Expired;
    case QWebEngineCertificateError::CertificateAuthorityInvalid:
        return CertificateProblem::UnknownAuthority;
    default:
        return CertificateProblem::Other;
    }
}
