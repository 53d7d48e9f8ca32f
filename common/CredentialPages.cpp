/*
 * Encodes credential values for the service and decides whether an address is one of its
 * credential pages. credentialFields runs EncodeCredential over each value of a set, and
 * isCredentialPage compares the address's origin and path against the site.
 */
#include "CredentialPages.h"

#include "Cp932.h"
#include "settings/ClientSettings.h"

#include <QUrl>

QString EncodeCredential(const QString &value)
{
    QString out;
    for (const char ch : Cp932::fromUnicode(value)) {
        // Worked numbers: byte 'a' (97) gives 49, written "049"; a space (32) gives -16, written
        // "-016", since the width of three applies to the magnitude and the sign comes before it.
        const int piece = static_cast<unsigned char>(ch) - 48;
        out += piece < 0 ? QStringLiteral("-%1").arg(-piece, 3, 10, QLatin1Char('0'))
                         : QStringLiteral("%1").arg(piece, 3, 10, QLatin1Char('0'));
    }
    return out;
}

QList<QPair<QString, QString>> credentialFields(const CredentialSet &set)
{
    return {
        {QStringLiteral("ii"), EncodeCredential(set.inetId)},
        {QStringLiteral("i"), EncodeCredential(set.subscriber)},
        {QStringLiteral("r"), EncodeCredential(set.pars)},
        {QStringLiteral("p"), EncodeCredential(set.pin)},
    };
}

bool isCredentialPage(const QUrl &address, const QString &siteOrigin)
{
    static const QString paths[] = {
        QStringLiteral("/quenvel/yosou.php"),
        QStringLiteral("/quenvel/shutsuba.php"),
        QStringLiteral("/quenvel/syukei.php"),
    };
    const QUrl site(siteOrigin);
    if (!address.isValid() || !site.isValid() || address.isRelative())
        return false;
    // An address carrying user info is refused even when its host matches.
    if (!address.userInfo().isEmpty())
        return false;
    if (address.scheme().compare(site.scheme(), Qt::CaseInsensitive) != 0
        || address.host().compare(site.host(), Qt::CaseInsensitive) != 0)
        return false;
    // Ports are compared with the site's scheme default filled in, so an explicit :443 on https
    // equals an address with no port.
    const int defaultPort = site.scheme() == QLatin1String("https") ? 443 : 80;
    if (address.port(defaultPort) != site.port(defaultPort))
        return false;
    // The path in its normal form: escaped unreserved characters read as themselves, an
    // escaped "/" does not.
    const QString path = address.path(QUrl::FullyEncoded);
    for (const QString &page : paths) {
        if (path == page)
            return true;
    }
    return false;
}
