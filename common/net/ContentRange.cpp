/*
 * Reads the whole numbers a reply's headers carry and splits a Content-Range value into its first
 * byte, last byte and complete length, rejecting any form that is not digits, a dash and a slash
 * after the unit.
 */
#include "net/ContentRange.h"

#include <QChar>

#include <algorithm>

bool wholeNumber(const QByteArray &text, qint64 *value)
{
    // The digit check rejects signs, spaces and an empty field; toLongLong then fails only on
    // overflow.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

ByteRange parseContentRange(const QByteArray &contentRange)
{
    const QByteArray text = contentRange.trimmed();
    constexpr char Unit[] = "bytes";
    constexpr qsizetype UnitLength = sizeof(Unit) - 1;
    if (text.size() <= UnitLength || text.left(UnitLength).toLower() != Unit
        || !QChar::isSpace(uchar(text.at(UnitLength))))
        return {};
    const QByteArray range = text.mid(UnitLength).trimmed();
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    // A slash before the dash, or no slash at all (-1), fails here.
    if (dash < 0 || slash < dash)
        return {};
    ByteRange result;
    const QByteArray length = range.mid(slash + 1);
    if (!wholeNumber(range.left(dash), &result.first)
        || !wholeNumber(range.mid(dash + 1, slash - dash - 1), &result.last)
        || (length != "*" && !wholeNumber(length, &result.complete)))
        return {};
    // For "bytes 100-199/200", last 199 lies below complete 200 and passes; "100-200/200" fails.
    if (result.last < result.first || (result.complete >= 0 && result.last >= result.complete))
        return {};
    return result;
}
