#include "DownloadName.h"

#include "Texts.h"

#include <QStringList>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace {

// An extension longer than this is no extension but part of a long name.
constexpr qsizetype MaxExtensionBytes = 32;

// Characters a name shows nothing of or that change how the rest reads: controls (a
// line break, ESC, BEL), format characters (the bidirectional embeddings, overrides,
// isolates and marks, zero-width characters, the byte-order mark) and line and paragraph
// separators.
bool isHidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isTrimmed(QChar c)
{
    return c == u'.' || c.isSpace();
}

QString trimmed(QString name)
{
    qsizetype start = 0;
    while (start < name.size() && isTrimmed(name.at(start)))
        ++start;
    qsizetype end = name.size();
    while (end > start && isTrimmed(name.at(end - 1)))
        --end;
    return name.mid(start, end - start);
}

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The longest beginning of `text` within `budget` bytes of UTF-8 that ends between two
// characters as the reader sees them, or, when not even the first of those fits, between
// two code points.
QString cut(const QString &text, qsizetype budget)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype bytes = 0;
    qsizetype atGrapheme = 0;
    qsizetype atCodePoint = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        bytes += utf8Size(QStringView(text).mid(i, width));
        if (bytes > budget)
            break;
        i += width;
        atCodePoint = i;
        graphemes.setPosition(i);
        if (graphemes.isAtBoundary())
            atGrapheme = i;
    }
    return text.left(atGrapheme > 0 ? atGrapheme : atCodePoint);
}

} // namespace

QString fittedFileName(const QString &name, qsizetype maxBytes)
{
    if (utf8Size(name) <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (utf8Size(extension) > MaxExtensionBytes || utf8Size(extension) >= maxBytes)
        extension.clear();
    QString stem = cut(name.left(name.size() - extension.size()), maxBytes - utf8Size(extension));
    // "name .pdf" or "name..pdf" where the cut fell after a space or a dot.
    while (!stem.isEmpty() && isTrimmed(stem.back()))
        stem.chop(1);
    return stem.isEmpty() ? cut(name, maxBytes) : stem + extension;
}

QString plainFileName(const QString &suggested)
{
    QString kept;
    kept.reserve(suggested.size());
    // Half a surrogate pair is no character at all and goes too; a backslash separates
    // folders on Windows and counts as a separator everywhere.
    for (qsizetype i = 0; i < suggested.size(); ++i) {
        const QChar c = suggested.at(i);
        if (c.isHighSurrogate() && i + 1 < suggested.size() && suggested.at(i + 1).isLowSurrogate()) {
            if (!isHidden(QChar::surrogateToUcs4(c, suggested.at(i + 1))))
                kept.append(QStringView(suggested).mid(i, 2));
            ++i;
        } else if (!c.isSurrogate() && !isHidden(c.unicode())) {
            kept.append(c == u'\\' ? QChar(u'/') : c);
        }
    }
    const QStringList parts = kept.split(u'/', Qt::SkipEmptyParts);
    const QString name = parts.isEmpty() ? QString() : trimmed(parts.last());
    if (name.isEmpty())
        return Texts::downloadFallbackName();
    return fittedFileName(name, MaxFileNameBytes);
}
