#pragma once

#include "CertificateProblem.h"

#include <QString>

// What a request to the account server came to, apart from the requests themselves
// (net/AccountProtocol.h): the texts and the notifier's side read it without the network.
namespace AccountProtocol {

// Why a request to the account server came to nothing. The windows turn it into the
// member's words (Texts::accountFailure).
struct Failure
{
    enum class Kind
    {
        None, // nothing to tell (also a 404, which is silent by design)
        Network, // no reply, or a status of 300 and above: detail is the status code
        XmlParse, // the reply could not be read: detail is the reader's message
        ServerText, // the server said no in its own words: detail is its text
        Certificate, // the server's certificate did not check out (certificate says how); nothing was sent
    };
    Kind kind = Kind::None;
    QString detail;
    // Network only: nothing answered (no connection, name not found, time-out), so the
    // same request may succeed once the network is back.
    bool serverUnreachable = false;
    CertificateProblem certificate = CertificateProblem::None; // Certificate only

    bool isFailure() const { return kind != Kind::None; }
};

} // namespace AccountProtocol
