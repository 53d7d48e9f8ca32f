#pragma once

#include "CertificateProblem.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Certificates a test makes for itself at run time with the openssl program (Debian's
// openssl), in a folder of its own that goes with the object: an authority the test
// trusts, another that nobody trusts, and a certificate for each kind of server below,
// each with its own key. Making them takes a fraction of a second.
class TestCertificates
{
public:
    enum class Server
    {
        Good, // for 127.0.0.1 and localhost, by the trusted authority, valid now
        Expired, // the same, but its validity ended yesterday
        WrongHost, // by the trusted authority, valid, but for other.example.jp only
        UnknownAuthority, // for 127.0.0.1 and localhost, valid, by the authority nobody trusts
    };

    TestCertificates();

    // The three servers whose certificate does not check out, a data row each with the
    // problem it is: the columns "server" (Server) and "problem" (CertificateProblem).
    static void addProblemRows();

    // False when openssl failed; error() says how.
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString folder() const { return m_dir.path(); }
    // The trusted authority's certificate (PEM).
    QString authorityFile() const;
    // The server's certificate (PEM) and its key.
    QString certificateFile(Server server) const;
    QString keyFile(Server server) const;

private:
    bool run(const QStringList &arguments);
    bool makeAuthority(const QString &name, const QString &commonName);
    bool makeServer(Server server, const QString &authority, const QString &commonName, const QString &names,
                    const QString &days);

    QTemporaryDir m_dir;
    QString m_error;
};

Q_DECLARE_METATYPE(TestCertificates::Server)
Q_DECLARE_METATYPE(CertificateProblem)
