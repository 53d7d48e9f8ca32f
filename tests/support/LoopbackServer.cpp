/*
 * Runs an httplib server, plain or TLS, on its own thread at a free loopback port. Handlers must
 * be registered before start(). stop(), which the destructor also calls, ends the listen loop and
 * joins the thread.
 */
#include "LoopbackServer.h"

LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>())
{
    // A browser keeps its connections open; stopping waits for them to time out, so
    // keep that short.
    m_server->set_keep_alive_timeout(1);
}

LoopbackServer::LoopbackServer(const QString &certificateFile, const QString &keyFile)
    : m_server(std::make_unique<httplib::SSLServer>(certificateFile.toLocal8Bit().constData(),
                                                    keyFile.toLocal8Bit().constData()))
    , m_tls(true)
{
    m_server->set_keep_alive_timeout(1);
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::start()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Spin until the listen loop is up, so a request sent right after start() returns finds the
    // server already accepting.
    while (!m_server->is_running())
        std::this_thread::yield();
}

void LoopbackServer::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString LoopbackServer::origin() const
{
    return (m_tls ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(m_port);
}
