#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QQuickWidget;
class QWebEngineView;
class QWidget;

// Draws a window's own widgets together with its page while the page loads.
//
// A window that holds a web view is composed as a whole on every drawing, however small
// the change: the view's picture and the window's widgets, through the graphics stack
// (without a graphics card, in software, some milliseconds of processor each time). While
// a page loads, the gauge, the buttons and the status panels change a dozen times, each a
// composition of its own, on the processor the page's load is waiting for. The pacer holds
// a drawing that only the window's widgets asked for until the page's next frame, which
// takes it along, or until `longestHold` has passed. The page's own frames are never held,
// and outside a load nothing is. Until its first page has loaded, the window counts as
// loading: at the start, the window comes up while its first page is on its way.
//
// The view draws its page through a child widget of the engine's (one per renderer); when
// there is none to watch, nothing is held.
class FramePacer : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultLongestHold {50};

    FramePacer(QWidget *window, QWebEngineView *view, std::chrono::milliseconds longestHold = DefaultLongestHold);

    bool isHolding() const { return m_release.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchPageSurface();
    void release();

    QWidget *m_window;
    QWebEngineView *m_view;
    QPointer<QQuickWidget> m_surface;
    QTimer m_release;
    bool m_loading = true;
    bool m_pageFrame = false;
    bool m_toldNoSurface = false;
};
