#pragma once

#include <QPoint>

#include <functional>
#include <utility>

class QMouseEvent;
class QWidget;

// Moves a window by a part of it held down with the left button (a caption, a strip):
// the window that owns that part passes its mouse events on, where the pointer may grab
// it. Where the program places its own windows, the window follows the pointer, by hand,
// through the placement when one is set (which may snap it to an edge); where only the
// compositor moves windows, the drag is handed to the compositor, and where the window is
// dropped is the compositor's secret.
class WindowDrag
{
public:
    // Where the window goes when the pointer, at `pointer` on the screen, would put its
    // top-left corner at `topLeft`.
    using Placement = std::function<QPoint(const QPoint &topLeft, const QPoint &pointer)>;

    explicit WindowDrag(QWidget *window);

    void setPlacement(Placement placement) { m_placement = std::move(placement); }

    // A press of the left button starts a drag; true when the drag took the event.
    bool press(QMouseEvent *event);
    // Moves the window while dragging by hand; true when the drag took the event.
    bool move(QMouseEvent *event);
    // The left button's release ends the drag; true when one by hand has ended.
    bool release(QMouseEvent *event);
    // Ends a drag without waiting for the release (the window has gone).
    void cancel() { m_dragging = false; }
    bool isDragging() const { return m_dragging; }

private:
    QWidget *m_window;
    Placement m_placement;
    QPoint m_offset; // from the window's top-left corner to the pointer
    bool m_dragging = false;
};
