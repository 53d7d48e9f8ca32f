#pragma once

#include "net/HttpTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

class QThread;

// A post made on a thread of its own, for a thread that is about to be busy without an
// event loop for a while: Qt sends a request only as the event loop of the thread that
// made it runs. The client's start-up sends its log-in so while the web engine starts.
// HttpClient::finish() waits for the reply; deleting the post before cuts it short.
class BackgroundPost : public QObject
{
    Q_OBJECT

public:
    BackgroundPost(const QString &url, const QStringList &lines);
    ~BackgroundPost() override;

    bool isDone() const { return m_done; }

signals:
    void done(); // from the post's thread, once its outcome is set

private:
    friend class HttpClient;
    QThread *m_thread;
    std::atomic<bool> m_done = false;
    std::optional<HttpResponse> m_response;
    std::optional<HttpError> m_error;
    QString m_url;
};
