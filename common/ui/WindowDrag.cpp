#include "WindowDrag.h"

#include "platform/DisplayPlatform.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowDrag::WindowDrag(QWidget *window)
    : m_window(window)
{
}

bool WindowDrag::press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    event->accept();
    if (!Platform::canPlaceWindows()) {
        // Only the compositor moves a window here, and it snaps as it sees fit.
        if (QWindow *handle = m_window->windowHandle())
            handle->startSystemMove();
        return true;
    }
    // Moved by hand rather than by the window manager, so that it moves (and snaps) the
    // same with or without one.
    m_dragging = true;
    m_offset = event->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
    return true;
}

bool WindowDrag::move(QMouseEvent *event)
{
    if (!m_dragging)
        return false;
    const QPoint pointer = event->globalPosition().toPoint();
    const QPoint topLeft = pointer - m_offset;
    m_window->move(m_placement ? m_placement(topLeft, pointer) : topLeft);
    return true;
}

bool WindowDrag::release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return false;
    m_dragging = false;
    return true;
}
