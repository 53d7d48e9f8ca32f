#pragma once

#include "Origins.h"

#include <QString>

struct CredentialSet;

// Every address of the service the programs open, built in one place from the origins.
// Values are appended exactly as the service expects them: the mail address form-encoded,
// the password as it stands, credentials each byte as three digits.
namespace ServiceUrls {

// The home page; with the account, it logs the member in to the site.
QString home(const Origins &origins = Origins::get());
QString homeForMember(const QString &userName, const QString &pass, const Origins &origins = Origins::get());
// The page the client opens once it starts: the account, the program's version and
// the mark that the page was opened by the client.
QString startPage(const QString &userName, const QString &pass, const QString &version,
                  const Origins &origins = Origins::get());

QString races(const Origins &origins = Origins::get());
QString predictions(const Origins &origins = Origins::get());
QString dataSearch(const Origins &origins = Origins::get());
QString help(const Origins &origins = Origins::get());
QString flashResults(const Origins &origins = Origins::get());
QString updateLog(const Origins &origins = Origins::get());

enum class VotingPage
{
    Normal,
    Win5
};
// The betting page with the credential set in its query.
QString voting(VotingPage page, const CredentialSet &set, const Origins &origins = Origins::get());

// One script of the account server ("auth", "regist", "reminder", "change_pass").
QString accountScript(const char *script, const Origins &origins = Origins::get());

} // namespace ServiceUrls
