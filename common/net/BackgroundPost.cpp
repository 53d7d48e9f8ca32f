#include "net/BackgroundPost.h"

#include "net/HttpClient.h"
#include "net/HttpTransfer.h"

#include <QEventLoop>
#include <QThread>

BackgroundPost::BackgroundPost(const QString &url, const QStringList &lines)
    : m_url(url)
{
    m_thread = QThread::create([this, url, lines] {
        // A pool of this thread's own: the program's pool belongs to the main thread.
        HttpClient http(HttpClient::Pool::Own);
        HttpTransfer *transfer = http.startPost(url, lines);
        QEventLoop loop;
        connect(transfer, &HttpTransfer::finished, &loop, &QEventLoop::quit);
        // Ended early by the destructor (QThread::quit() ends this loop too).
        if (!transfer->isFinished())
            loop.exec();
        if (!transfer->isFinished())
            m_error = HttpError(HttpError::Kind::Transport, {}, QStringLiteral("the post was cut short"));
        else if (transfer->failed())
            m_error = transfer->error();
        else
            m_response = transfer->response();
        m_done = true;
        emit done();
    });
    m_thread->setObjectName(QStringLiteral("BackgroundPost"));
    m_thread->start();
}

BackgroundPost::~BackgroundPost()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}
