/*
 * Builds the server for one origin: plain HTTP when the folder is empty, otherwise HTTPS from the
 * folder's server.crt and server.key, reporting any failure through error with a null result.
 */
#include "Tls.h"

#include <fstream>
#include <openssl/ssl.h>

namespace tls {

const char *scheme(const std::string &folder)
{
    return folder.empty() ? "http" : "https";
}

std::unique_ptr<httplib::Server> makeServer(const std::string &folder, std::string &error)
{
    if (folder.empty())
        return std::make_unique<httplib::Server>();
    const std::string certificate = folder + "/server.crt";
    const std::string key = folder + "/server.key";
    // Each file is opened before the TLS server is built, so a missing one is named in error.
    for (const std::string &file : {certificate, key}) {
        if (!std::ifstream(file)) {
            error = "cannot read " + file + " (scripts/make-demo-ca " + folder + " makes it)";
            return nullptr;
        }
    }
    auto server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    if (!server->is_valid()) {
        error = "the certificate " + certificate + " or its key " + key + " cannot be used";
        return nullptr;
    }
    // OpenSSL then refuses handshakes older than TLS 1.2 on this server's context.
    SSL_CTX_set_min_proto_version(server->ssl_context(), TLS1_2_VERSION);
    return server;
}

} // namespace tls
