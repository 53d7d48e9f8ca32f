#pragma once

// Why a server's certificate did not check out, as the member is told it
// (Texts::certificateProblem). Where several apply, the first of this order is named, the
// order in which the web engine names them too: the name, then the dates, then the
// issuer.
enum class CertificateProblem
{
    None,
    WrongHost, // issued for another server's name
    Expired, // past its end (or before its start: the computer's clock may be wrong)
    UnknownAuthority, // issued by no authority the machine trusts (self-signed, say)
    Other, // revoked, damaged, signed wrongly, not for a server, ...
};
