#include "RightClickFilter.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineView>

RightClickFilter::RightClickFilter(QWebEngineView *view)
    : QObject(view)
    , m_watchedView(view)
    , m_view(view)
{
    view->installEventFilter(this);
    // The first render widget, and the one a lost renderer's successor brings, arrive
    // as new children of the view.
    watchChildren();
}

void RightClickFilter::watchChildren()
{
    if (!m_view)
        return;
    // Installing twice keeps one filter: Qt moves it to the front instead.
    for (QWidget *child : m_view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(this);
    if (QWidget *proxy = m_view->focusProxy())
        proxy->installEventFilter(this);
}

bool RightClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The event's kind first: the view is looked at only for the few this filter takes,
    // none of which comes while the view is being destroyed.
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == m_watchedView) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
            // The view makes the child its focus proxy after adding it: look again then.
            QTimer::singleShot(0, this, &RightClickFilter::watchChildren);
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return isOnPage(watched) && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
    case QEvent::ContextMenu:
        // Qt derives a menu request from a right press (from the release on Windows). The
        // render widget of this engine version ignores it, but it is a right click all the same.
        return isOnPage(watched) && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse;
    default:
        return false;
    }
}

bool RightClickFilter::isOnPage(const QObject *watched) const
{
    return m_view && watched != m_watchedView && watched == m_view->focusProxy();
}
