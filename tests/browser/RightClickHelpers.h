#pragma once

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QStringList>
#include <QWidget>

// What the right-click filter's tests share, whether the clicks come from Qt Test or
// from the X server.

// A view that counts the menus the engine asks for instead of showing them.
template<class View> class MenuCounting : public View
{
public:
    using View::View;
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        ++menus;
        event->accept();
    }
};

// A widget beside the view that writes down the mouse and menu events it gets: with
// their positions ("press right 20,20", "menu 20,20") for events a test sends itself, or
// with the menu's cause ("press right", "menu mouse") for the X server's own.
class Recorder : public QWidget
{
public:
    enum class Detail
    {
        Positions,
        Causes
    };
    explicit Recorder(Detail detail)
        : m_detail(detail)
    {
    }

    QStringList events;

protected:
    void mousePressEvent(QMouseEvent *event) override { note(QStringLiteral("press"), event); }
    void mouseReleaseEvent(QMouseEvent *event) override { note(QStringLiteral("release"), event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { note(QStringLiteral("double-click"), event); }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (m_detail == Detail::Positions)
            events << QStringLiteral("menu %1,%2").arg(event->pos().x()).arg(event->pos().y());
        else
            events << QStringLiteral("menu %1").arg(
                event->reason() == QContextMenuEvent::Mouse ? QStringLiteral("mouse") : QStringLiteral("other"));
    }

private:
    void note(const QString &what, QMouseEvent *event)
    {
        const QString button = event->button() == Qt::RightButton ? QStringLiteral("right") : QStringLiteral("other");
        if (m_detail == Detail::Positions)
            events << QStringLiteral("%1 %2 %3,%4")
                          .arg(what, button)
                          .arg(event->position().toPoint().x())
                          .arg(event->position().toPoint().y());
        else
            events << what + QLatin1Char(' ') + button;
    }

    Detail m_detail;
};

// Points of the right-click page: the top document and a frame of another origin.
inline const QPoint topPoint(100, 150);
inline const QPoint framePoint(350, 100);
