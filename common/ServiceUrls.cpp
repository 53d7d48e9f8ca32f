#include "ServiceUrls.h"

#include "CredentialPages.h"
#include "FormEncoding.h"
#include "settings/ClientSettings.h"

namespace ServiceUrls {

QString home(const Origins &origins)
{
    return origins.site + QStringLiteral("/quenvel/index.php");
}

QString homeForMember(const QString &userName, const QString &pass, const Origins &origins)
{
    return home(origins) + QStringLiteral("?m=") + EncodeFormValue(userName) + QStringLiteral("&p=") + pass;
}

QString startPage(const QString &userName, const QString &pass, const QString &version, const Origins &origins)
{
    return homeForMember(userName, pass, origins) + QStringLiteral("&v=") + version + QStringLiteral("&t=1");
}

QString races(const Origins &origins)
{
    return origins.site + QStringLiteral("/quenvel/race.php");
}

QString predictions(const Origins &origins)
{
    return origins.site + QStringLiteral("/quenvel/iyosou.php");
}

QString dataSearch(const Origins &origins)
{
    return origins.site + QStringLiteral("/quenvel/search.php");
}

QString help(const Origins &origins)
{
    return origins.site + QStringLiteral("/quenvel/help/top.php");
}

QString flashResults(const Origins &origins)
{
    return origins.guest + QStringLiteral("/vellguest/sokuhou/index.html");
}

QString updateLog(const Origins &origins)
{
    return origins.site + QStringLiteral("/pelorin/sql/sql_log.txt");
}

QString voting(VotingPage page, const CredentialSet &set, const Origins &origins)
{
    const QString script = page == VotingPage::Win5 ? QStringLiteral("win5.php") : QStringLiteral("main.php");
    return origins.bet + QStringLiteral("/ipat/") + script + QStringLiteral("?ii=") + EncodeCredential(set.inetId)
        + QStringLiteral("&i=") + EncodeCredential(set.subscriber) + QStringLiteral("&p=") + EncodeCredential(set.pin)
        + QStringLiteral("&r=") + EncodeCredential(set.pars);
}

QString accountScript(const char *script, const Origins &origins)
{
    return origins.account + QStringLiteral("/_pelorin/") + QLatin1String(script) + QStringLiteral(".php");
}

} // namespace ServiceUrls
