/*
 * Builds a throwaway set of certificates in a temporary folder by running the openssl command
 * line: first two self-signed authorities, then four server keys and certificates, each signed by
 * one of them. The constructor makes them in a fixed order and stops at the first failure. run()
 * records the failing command and its output in m_error, which makes isValid() false. File names
 * come from baseName(), which both the generators and the accessors use, so a certificate is
 * looked up under the same name it was written with.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// Maps each Server to the stem of its .key, .crt, .ext and .csr files. Good falls through to the
// final return, which also catches any value outside the enum.
QString baseName(TestCertificates::Server server)
{
    switch (server) {
    case TestCertificates::Server::Good:
        break;
    case TestCertificates::Server::Expired:
        return QStringLiteral("expired");
    case TestCertificates::Server::WrongHost:
        return QStringLiteral("wrong-host");
    case TestCertificates::Server::UnknownAuthority:
        return QStringLiteral("unknown-authority");
    }
    return QStringLiteral("good");
}

} // namespace

// Sets up the columns and rows of a data-driven test, so call it from a _data slot, where QTest
// adds rows to the current test's table. Good is left out because its certificate has no problem.
void TestCertificates::addProblemRows()
{
    QTest::addColumn<Server>("server");
    QTest::addColumn<CertificateProblem>("problem");
    QTest::newRow("expired") << Server::Expired << CertificateProblem::Expired;
    QTest::newRow("wrong host") << Server::WrongHost << CertificateProblem::WrongHost;
    QTest::newRow("unknown authority") << Server::UnknownAuthority << CertificateProblem::UnknownAuthority;
}

TestCertificates::TestCertificates()
{
    // Without a folder there is nowhere to write, so nothing is attempted and error() says why.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // Subject alternative names for both loopback forms, so a server certificate matches whether
    // the client connects by address or by name. WrongHost gets its own name list without them.
    const QString loopback = QStringLiteral("IP:127.0.0.1,DNS:localhost");
    // "-1" day: the validity ends a day before it begins, that is yesterday.
    const bool made = makeAuthority(QStringLiteral("ca"), QStringLiteral("Pelorin test CA"))
        && makeAuthority(QStringLiteral("other-ca"), QStringLiteral("Pelorin untrusted CA"))
        && makeServer(Server::Good, QStringLiteral("ca"), QStringLiteral("127.0.0.1"), loopback, QStringLiteral("30"))
        && makeServer(Server::Expired, QStringLiteral("ca"), QStringLiteral("127.0.0.1"), loopback,
                      QStringLiteral("-1"))
        && makeServer(Server::WrongHost, QStringLiteral("ca"), QStringLiteral("other.example.jp"),
                      QStringLiteral("DNS:other.example.jp"), QStringLiteral("30"))
        && makeServer(Server::UnknownAuthority, QStringLiteral("other-ca"), QStringLiteral("127.0.0.1"), loopback,
                      QStringLiteral("30"));
    // A specific message already set by run() or makeServer() is kept; the generic text is only a
    // fallback for a failure that left m_error empty.
    if (!made && m_error.isEmpty())
        m_error = QStringLiteral("openssl failed");
}

QString TestCertificates::authorityFile() const
{
    return m_dir.filePath(QStringLiteral("ca.crt"));
}

QString TestCertificates::certificateFile(Server server) const
{
    return m_dir.filePath(baseName(server) + QStringLiteral(".crt"));
}

QString TestCertificates::keyFile(Server server) const
{
    return m_dir.filePath(baseName(server) + QStringLiteral(".key"));
}

bool TestCertificates::run(const QStringList &arguments)
{
    QProcess openssl;
    // Relative file names in the arguments resolve inside the temporary folder.
    openssl.setWorkingDirectory(m_dir.path());
    // Merging the channels puts openssl's diagnostics into readAll(), which feeds the error
    // message.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A hang past 30 seconds, a crash and a non-zero exit code all count as failure.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2 %3")
                      .arg(arguments.join(QLatin1Char(' ')), openssl.errorString(),
                           QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

// A self-signed P-256 authority valid for 30 days with an unencrypted key (-nodes), written as
// <name>.key and <name>.crt. The critical CA and keyCertSign extensions let it sign the server
// certificates.
bool TestCertificates::makeAuthority(const QString &name, const QString &commonName)
{
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

bool TestCertificates::makeServer(Server server, const QString &authority, const QString &commonName,
                                  const QString &names, const QString &days)
{
    const QString base = baseName(server);
    const QString extensions = base + QStringLiteral(".ext");
    // The extension file marks the certificate as a leaf for TLS servers and carries `names` as
    // its subjectAltName; the x509 -req step reads it through -extfile.
    QFile file(m_dir.filePath(extensions));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QStringLiteral("basicConstraints=critical,CA:FALSE\n"
                                     "keyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=serverAuth\n"
                                     "subjectAltName=%1\n")
                          .arg(names)
                          .toLatin1())
            < 0) {
        m_error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    file.close();
    // One counter for every call and every object in the process, so each signed certificate gets
    // its own serial, starting at 1001.
    static int serial = 1000;
    // Two openssl steps: a new key and a signing request with the given common name, then the
    // authority signs that request for `days` days.
    return run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                base + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName})
        && run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), base + QStringLiteral(".csr"),
                QStringLiteral("-CA"), authority + QStringLiteral(".crt"), QStringLiteral("-CAkey"),
                authority + QStringLiteral(".key"), QStringLiteral("-set_serial"), QString::number(++serial),
                QStringLiteral("-days"), days, QStringLiteral("-extfile"), extensions, QStringLiteral("-out"),
                base + QStringLiteral(".crt")});
}
