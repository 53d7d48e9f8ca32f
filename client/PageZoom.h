#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWebEngineView;

// The size of the pages, one for the whole run: Ctrl+plus, Ctrl+minus and Ctrl+0 in a
// view's window, or Ctrl and the mouse wheel over its page, change it for every view
// attached, and a view attached later (a new window) starts with it. It holds across
// navigations and is not stored: the next run starts at 100 %.
class PageZoom : public QObject
{
    Q_OBJECT

public:
    // The one zoom of the run.
    static PageZoom &session();

    // The view takes the current factor now, and its window the keys.
    void attach(QWebEngineView *view);

    qreal factor() const { return m_factor; }
    void zoomIn();
    void zoomOut();
    void reset();
    // Any factor within the steps' range (tests, and a later restore).
    void setFactor(qreal factor);

    // The steps Ctrl+plus and Ctrl+minus go through, as in other browsers.
    static const QList<qreal> &steps();

signals:
    void factorChanged(qreal factor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageZoom() = default;
    void apply(QWebEngineView *view) const;
    void watchChildren(QWebEngineView *view);

    qreal m_factor = 1.0;
    int m_wheelRest = 0;
    QList<QPointer<QWebEngineView>> m_views;
};
