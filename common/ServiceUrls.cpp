/*
 * Builds each service address by joining a fixed path to one origin: the site's pages, the guest
 * origin's flash results, the bet origin's voting pages and the account origin's scripts. Query
 * fields are added by plain string joins, so each value must already be in the form the server
 * reads.
 */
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
    // Only the user name is form-encoded; the pass is joined as given, and m always comes before
    // p.
    return home(origins) + QStringLiteral("?m=") + EncodeFormValue(userName) + QStringLiteral("&p=") + pass;
}

QString startPage(const QString &userName, const QString &pass, const QString &version, const Origins &origins)
{
    // Extends the member's home address, so the query reads m, p, v and then t=1, with the version
    // joined unencoded.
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
    // The fields the pages take, in the order the voting pages have always been sent them.
    const QList<QPair<QString, QString>> fields = credentialFields(set);
    QString address = origins.bet + QStringLiteral("/ipat/") + script;
    QChar separator = QLatin1Char('?');
    // Fields go out grouped by name in this order whatever their order in the set: a set listing p
    // before ii still yields ii first, a name the set lacks adds nothing, and a name it holds
    // twice is added twice.
    for (const char *name : {"ii", "i", "p", "r"}) {
        for (const auto &[field, value] : fields) {
            if (field == QLatin1String(name))
                address += separator + field + QLatin1Char('=') + value;
        }
        // From the second name on, every field is joined with '&'.
        separator = QLatin1Char('&');
    }
    return address;
}

QString accountScript(const char *script, const Origins &origins)
{
    // For example "auth" becomes the account origin followed by /_pelorin/auth.php.
    return origins.account + QStringLiteral("/_pelorin/") + QLatin1String(script) + QStringLiteral(".php");
}

} // namespace ServiceUrls
