#include "OrderlyClose.h"

#include "Closing.h"
#include "Logging.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QSessionManager>

OrderlyClose::OrderlyClose(QObject *parent)
    : QObject(parent)
{
    listenForStopSignals();
    // Log-off and shut-down: the session asks every program to keep its data.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { ask(QStringLiteral("the desktop session ends")); }, Qt::DirectConnection);
    }
}

OrderlyClose::~OrderlyClose()
{
    if (m_requested)
        Closing::end();
}

void OrderlyClose::deliverTo(QObject *context, std::function<void()> close, std::function<bool()> busy)
{
    m_context = context;
    m_close = std::move(close);
    m_busy = std::move(busy);
    deliverWhenFree();
}

void OrderlyClose::ask(const QString &reason)
{
    if (m_requested) {
        qCDebug(lcPlatform).noquote() << "Asked again to close (" << reason << "); the first request stands";
        return;
    }
    m_requested = true;
    qCDebug(lcPlatform).noquote() << "Asked to close normally:" << reason;
    Closing::begin();
    emit closeRequested();
    deliverWhenFree();
}

void OrderlyClose::deliverWhenFree()
{
    if (!m_requested || m_delivered || !m_close)
        return;
    if (m_busy && m_busy()) {
        if (!m_waitForFree) {
            qCDebug(lcPlatform) << "The close waits for the open dialog or request to return";
            // Each time the event loop has nothing left to do: inside a dialog or a request
            // that is the dialog's or the request's loop, so it goes on waiting; once they
            // have returned it is the program's own loop, and the close follows. Queued,
            // so that it runs from the loop itself rather than from inside its wait.
            m_waitForFree = connect(
                QAbstractEventDispatcher::instance(thread()), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                    if (m_busy())
                        return;
                    disconnect(m_waitForFree);
                    m_waitForFree = {};
                    QMetaObject::invokeMethod(this, &OrderlyClose::deliverWhenFree, Qt::QueuedConnection);
                });
        }
        return;
    }
    m_delivered = true;
    if (m_context)
        m_close();
}
