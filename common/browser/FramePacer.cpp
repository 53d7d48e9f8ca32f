#include "FramePacer.h"

#include "Logging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEngineView>

#include <algorithm>

namespace {

// A developer weighing the start's measures may switch the held bars off for one run
// (PELORIN_START_WITHOUT=held-bars): read once, at the first window's hold.
bool firstPageHoldWanted()
{
    static const bool wanted = [] {
        const QList<QByteArray> names = qgetenv("PELORIN_START_WITHOUT").split(',');
        const bool without = std::any_of(names.cbegin(), names.cend(),
                                         [](const QByteArray &name) { return name.trimmed() == "held-bars"; });
        if (without)
            qCInfo(lcBrowser) << "Start without held bars: the window's bars are drawn at each step of its first load";
        return !without;
    }();
    return wanted;
}

} // namespace

FramePacer::FramePacer(QWidget *window, QWebEngineView *view, std::chrono::milliseconds longestHold)
    : QObject(window)
    , m_window(window)
    , m_view(view)
{
    m_release.setSingleShot(true);
    m_release.setInterval(longestHold);
    connect(&m_release, &QTimer::timeout, this, &FramePacer::release);
    m_firstPageRelease.setSingleShot(true);
    connect(&m_firstPageRelease, &QTimer::timeout, this, &FramePacer::endFirstPageHold);
    connect(view, &QWebEngineView::loadStarted, this, [this] { m_loading = true; });
    connect(view, &QWebEngineView::loadFinished, this, [this] {
        m_loading = false;
        if (isHolding())
            release();
        endFirstPageHold();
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

void FramePacer::holdUntilFirstPage(const QList<QWidget *> &widgets, std::chrono::milliseconds longest)
{
    if (m_firstPageLoaded || !firstPageHoldWanted())
        return;
    m_firstPageRelease.setInterval(longest);
    m_firstPageHoldDue = true;
    for (QWidget *widget : widgets) {
        m_firstPageWidgets.append(widget);
        widget->installEventFilter(this);
    }
}

void FramePacer::beginFirstPageHold()
{
    if (m_firstPageLoaded)
        return;
    for (const QPointer<QWidget> &widget : std::as_const(m_firstPageWidgets)) {
        if (widget && widget->updatesEnabled()) {
            widget->setUpdatesEnabled(false);
            m_firstPageHeld.append(widget);
        }
    }
    m_firstPageRelease.start();
}

void FramePacer::endFirstPageHold()
{
    m_firstPageLoaded = true;
    m_firstPageHoldDue = false;
    m_firstPageRelease.stop();
    for (const QPointer<QWidget> &widget : std::as_const(m_firstPageWidgets)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_firstPageWidgets.clear();
    // Drawn as they are now, in one drawing with whatever else is due.
    for (const QPointer<QWidget> &widget : std::as_const(m_firstPageHeld)) {
        if (widget)
            widget->setUpdatesEnabled(true);
    }
    m_firstPageHeld.clear();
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
    if (m_firstPageHoldDue && event->type() == QEvent::Paint && watched != m_window) {
        // The whole first drawing of the window is under way: the hold begins after it.
        m_firstPageHoldDue = false;
        QMetaObject::invokeMethod(this, &FramePacer::beginFirstPageHold, Qt::QueuedConnection);
        return false;
    }
    if (watched != m_window)
        return false;
    if (isHoldingUntilFirstPage() && (event->type() == QEvent::Resize || event->type() == QEvent::Hide)) {
        // Drawn anew at its new size, or when it is next shown.
        endFirstPageHold();
        return false;
    }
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
