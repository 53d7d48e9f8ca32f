#include "PageZoom.h"

#include <QChildEvent>
#include <QShortcut>
#include <QTimer>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

bool sameFactor(qreal a, qreal b)
{
    return std::abs(a - b) < 0.001;
}

} // namespace

PageZoom &PageZoom::session()
{
    static PageZoom zoom;
    return zoom;
}

const QList<qreal> &PageZoom::steps()
{
    static const QList<qreal> list {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                    1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
    return list;
}

void PageZoom::attach(QWebEngineView *view)
{
    m_views.append(view);
    apply(view);
    // The engine keeps a page's factor across its navigations, but not over a new
    // renderer: give it again with every load that ends.
    connect(view, &QWebEngineView::loadFinished, this, [this, view] { apply(view); });

    // Plus is a shifted key on most keyboards (Shift+; on a Japanese one, Shift+= on an
    // American one); the unshifted key with Ctrl zooms in too, as in other browsers.
    const auto keys = [view, this](const QList<QKeySequence> &sequences, void (PageZoom::*action)()) {
        auto *shortcut = new QShortcut(view);
        shortcut->setKeys(sequences);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    keys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
          QKeySequence(Qt::CTRL | Qt::Key_Semicolon), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)},
         &PageZoom::zoomIn);
    keys({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &PageZoom::zoomOut);
    keys({QKeySequence(Qt::CTRL | Qt::Key_0)}, &PageZoom::reset);

    // The wheel reaches the page's render widget, which the view makes when the first
    // page loads and again when a renderer is lost: follow every child it gets.
    view->installEventFilter(this);
    watchChildren(view);
}

void PageZoom::watchChildren(QWebEngineView *view)
{
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(this);
}

void PageZoom::zoomIn()
{
    const auto &list = steps();
    const auto next = std::find_if(list.begin(), list.end(), [this](qreal step) { return step > m_factor + 0.001; });
    if (next != list.end())
        setFactor(*next);
}

void PageZoom::zoomOut()
{
    const auto &list = steps();
    const auto previous
        = std::find_if(list.rbegin(), list.rend(), [this](qreal step) { return step < m_factor - 0.001; });
    if (previous != list.rend())
        setFactor(*previous);
}

void PageZoom::reset()
{
    setFactor(1.0);
}

void PageZoom::setFactor(qreal factor)
{
    factor = std::clamp(factor, steps().first(), steps().last());
    if (sameFactor(factor, m_factor))
        return;
    m_factor = factor;
    m_views.removeAll(nullptr);
    for (const auto &view : std::as_const(m_views))
        apply(view);
    emit factorChanged(m_factor);
}

void PageZoom::apply(QWebEngineView *view) const
{
    if (view && !sameFactor(view->zoomFactor(), m_factor))
        view->setZoomFactor(m_factor);
}

bool PageZoom::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (auto *view = qobject_cast<QWebEngineView *>(watched)) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
            QTimer::singleShot(0, view, [this, view] { watchChildren(view); });
        }
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier))
        return false;
    // The engine would zoom by its own steps and not tell: zoom by ours instead.
    // A fine-grained wheel sends parts of a notch: one step per whole notch.
    m_wheelRest += wheel->angleDelta().y();
    for (; m_wheelRest >= QWheelEvent::DefaultDeltasPerStep; m_wheelRest -= QWheelEvent::DefaultDeltasPerStep)
        zoomIn();
    for (; m_wheelRest <= -QWheelEvent::DefaultDeltasPerStep; m_wheelRest += QWheelEvent::DefaultDeltasPerStep)
        zoomOut();
    return true;
}
