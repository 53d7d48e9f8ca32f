#include "FramePacer.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEngineView>

FramePacer::FramePacer(QWidget *window, QWebEngineView *view, std::chrono::milliseconds longestHold)
    : QObject(window)
    , m_window(window)
    , m_view(view)
{
    m_release.setSingleShot(true);
    m_release.setInterval(longestHold);
    connect(&m_release, &QTimer::timeout, this, &FramePacer::release);
    connect(view, &QWebEngineView::loadStarted, this, [this] { m_loading = true; });
    connect(view, &QWebEngineView::loadFinished, this, [this] {
        m_loading = false;
        if (isHolding())
            release();
    });
    window->installEventFilter(this);
    // The engine makes its drawing widget when the view first loads, and a new one when a
    // renderer is replaced.
    view->installEventFilter(this);
    watchPageSurface();
}

void FramePacer::watchPageSurface()
{
    auto *surface = m_view->findChild<QQuickWidget *>();
    if (!surface || surface == m_surface)
        return;
    m_surface = surface;
    // Rendered on this thread, just before the surface asks for the window to be drawn.
    connect(surface->quickWindow(), &QQuickWindow::afterRendering, this, [this] {
        m_pageFrame = true;
        // Its request joins the held one, which is not answered yet: answer it now.
        if (isHolding())
            release();
    });
}

void FramePacer::release()
{
    m_release.stop();
    m_pageFrame = true;
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest));
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        // Looked for once the new child is whole.
        if (event->type() == QEvent::ChildAdded)
            QMetaObject::invokeMethod(this, &FramePacer::watchPageSurface, Qt::QueuedConnection);
        return false;
    }
    if (watched != m_window)
        return false;
    if (event->type() != QEvent::UpdateRequest)
        return false;
    if (!m_surface) {
        watchPageSurface();
        if (!m_surface && m_loading && !m_toldNoSurface) {
            m_toldNoSurface = true;
            qCDebug(lcBrowser) << "the web view has no drawing widget to watch: its window is drawn as asked";
        }
    }
    // Qt asks once for every drawing that gathers meanwhile: what changes while the request
    // is held is drawn when it is let through.
    if (m_pageFrame || !m_loading || !m_surface || !m_window->isVisible()) {
        m_pageFrame = false;
        m_release.stop();
        return false;
    }
    if (!isHolding())
        m_release.start();
    return true;
}
