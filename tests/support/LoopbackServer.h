#pragma once

#include <QString>

#include <httplib.h>
#include <memory>
#include <thread>

// A real HTTP server on 127.0.0.1 at a free port, running on its own thread for the
// life of the object. Tests add their handlers to server() before calling start().
class LoopbackServer
{
public:
    LoopbackServer();
    // The same over HTTPS with that certificate and key (PEM files); isValid() is false
    // when they cannot be used.
    LoopbackServer(const QString &certificateFile, const QString &keyFile);
    ~LoopbackServer();

    httplib::Server &server() { return *m_server; }
    void start();
    void stop();

    bool isValid() const { return m_server->is_valid(); }
    int port() const { return m_port; }
    QString origin() const; // "http://127.0.0.1:<port>", or "https://..." for HTTPS

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_tls = false;
};
