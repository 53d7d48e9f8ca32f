#pragma once

#include <QObject>

class QWebEnginePage;

// Answers "no" to everything a page may ask of the member or of the machine, at once and
// for good: the camera, the microphone, the screen, the position, notifications, the
// mouse lock, file system access, becoming the handler of a scheme, a client
// certificate, more storage, full screen. A certificate that does not check out is
// refused: the page is not loaded. Each answer is logged (the address without its query,
// which may hold the member's account).
class PageRequestGuard : public QObject
{
    Q_OBJECT

public:
    explicit PageRequestGuard(QWebEnginePage *page);
};
