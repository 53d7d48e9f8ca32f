#pragma once

#include <httplib.h>
#include <memory>
#include <string>

// How the demo's four origins are served: plain HTTP, or HTTPS with the certificate and key
// that scripts/make-demo-ca leaves in a folder (server.crt, server.key).
namespace tls {

// "http", or "https" when a certificate folder is given.
const char *scheme(const std::string &folder);

// A server for one origin: plain without a folder, otherwise speaking TLS 1.2 or later with
// the folder's certificate. Null when the certificate cannot be used; `error` then says why.
std::unique_ptr<httplib::Server> makeServer(const std::string &folder, std::string &error);

} // namespace tls
