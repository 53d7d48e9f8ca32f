#pragma once

#include "CertificateProblem.h"

#include <QObject>
#include <QWebEngineCertificateError>

class QWebEnginePage;

// Answers "no" to everything a page may ask of the member or of the machine, at once and
// for good: the camera, the microphone, the screen, the position, notifications, the
// mouse lock, file system access, becoming the handler of a scheme, a client
// certificate, more storage, full screen. A certificate that does not check out is
// refused, never overridden: nothing is asked of that server, and the page is not loaded
// (certificateRefused says why). Each answer is logged (the address without its query,
// which may hold the member's account).
class PageRequestGuard : public QObject
{
    Q_OBJECT

public:
    explicit PageRequestGuard(QWebEnginePage *page);

    // The problem the member is told of for the engine's certificate error.
    static CertificateProblem problemOf(QWebEngineCertificateError::Type type);

signals:
    // A server's certificate did not check out, for the top document or for a frame.
    void certificateRefused(const QUrl &url, CertificateProblem problem);
};
