/*
 * Reads one string from a version resource. The key's enum value indexes its name, and the first
 * translation picks the block it is read from. An absent resource gives an empty string; a present
 * one with no translations throws.
 */
#include "VersionInfo.h"

#include "AppError.h"
#include "Texts.h"

QString versionKeyName(TVersionKey key)
{
    static const char *const names[] = {
        "Comments",        "CompanyName",      "FileDescription", "FileVersion", "InternalName",   "LegalCopyright",
        "LegalTrademarks", "OriginalFilename", "PrivateBuild",    "ProductName", "ProductVersion", "SpecialBuild",
    };
    return QString::fromLatin1(names[static_cast<int>(key)]);
}

QString GetVersionValue(TVersionKey key, const VersionResource &resource)
{
    if (!resource.present)
        return {};
    if (resource.translations.isEmpty())
        throw AppError(Texts::versionUnavailable());
    const VersionTranslation &first = resource.translations.first();
    // Language, then code page, as four hex digits each, uppercased: 0x411 and 0x4B0 give
    // "041104B0".
    const QString block = QStringLiteral("%1%2")
                              .arg(first.language, 4, 16, QLatin1Char('0'))
                              .arg(first.codePage, 4, 16, QLatin1Char('0'))
                              .toUpper();
    return resource.blocks.value(block).value(versionKeyName(key));
}
