#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QUrl;
struct CredentialSet;

// Each byte of the value's code-page text as b - 48 in "%.3d" ("abc" -> "049050051",
// a space -> "-016"): how betting credentials leave the client, in pages and addresses.
QString EncodeCredential(const QString &value);

// A credential set as the service's pages and the voting addresses take it: each value
// encoded, under the name it goes by there: "ii" the INET-ID, "i" the subscriber number,
// "r" the P-ARS number, "p" the PIN, in that order.
QList<QPair<QString, QString>> credentialFields(const CredentialSet &set);

// Whether an address is one of the three service pages that receive the betting
// credentials: the site's own scheme, host and port, and a path exactly equal to one
// of the pages' paths; any query or fragment may follow. Anything else - another
// host, a longer path, the page's address inside a query, user-info tricks - is not.
bool isCredentialPage(const QUrl &address, const QString &siteOrigin);
