/*
 * Writes and reads the line-based messages exchanged for a news poll: a heading line, then one
 * "key value" line per field with the value percent-encoded, then an end line. writeRequest and
 * writeResult build their text through Writer. readRequest and readResult both go through
 * readFields, which checks the size, the heading, the final line end and the end line, and refuses
 * unknown or repeated keys. Each reader then turns the fields into its struct.
 */
#include "PollExchange.h"

#include <QList>
#include <QMap>

#include <algorithm>
#include <initializer_list>

namespace PollExchange {

namespace {

constexpr char Heading[] = "pelorin-news-poll 1";
constexpr char End[] = "end";

class Writer
{
public:
    Writer() { m_text = QByteArray(Heading) + '\n'; }
    // Percent-encoding keeps spaces and line ends out of the value, so a value never splits a
    // line; an empty value still gets its space, as "etag \n".
    void add(const char *key, const QByteArray &value) { m_text += key + (' ' + value.toPercentEncoding()) + '\n'; }
    QByteArray finish() { return m_text + End + '\n'; }

private:
    QByteArray m_text;
};

using Fields = QMap<QByteArray, QByteArray>;

// A short, printable piece of text that was not understood, for the reason.
QString quoted(const QByteArray &text)
{
    // At most 40 bytes are shown, each byte outside printable ASCII replaced by "?", with "..."
    // added when the text was longer.
    QByteArray shown = text.left(40);
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return c < ' ' || c > '~'; }, '?');
    return QLatin1Char('"') + QString::fromLatin1(shown)
        + (text.size() > 40 ? QStringLiteral("...\"") : QStringLiteral("\""));
}

// The fields of a message, their values decoded; only the keys given may appear, once each.
std::optional<Fields> readFields(const QByteArray &text, std::initializer_list<const char *> keys, QString *error)
{
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text.size() > MaxMessageSize)
        return refuse(QStringLiteral("longer than %1 bytes").arg(MaxMessageSize));
    // A well-formed message ends with a line end, so split leaves an empty last piece: "H\nend\n"
    // gives "H", "end" and "".
    QList<QByteArray> lines = text.split('\n');
    if (lines.first() != Heading)
        return refuse(QStringLiteral("not the format %1: %2").arg(QLatin1String(Heading), quoted(lines.first())));
    if (!lines.last().isEmpty())
        return refuse(QStringLiteral("cut short: no line end after %1").arg(quoted(lines.last())));
    lines.removeLast();
    // Once the empty piece is gone, at least the heading and the end line must remain; the lines
    // between them are the fields.
    if (lines.size() < 2 || lines.last() != End)
        return refuse(QStringLiteral("cut short: no %1 line").arg(QLatin1String(End)));
    Fields fields;
    for (qsizetype i = 1; i < lines.size() - 1; ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype space = line.indexOf(' ');
        // A line without a space is a key with an empty value.
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (std::none_of(keys.begin(), keys.end(), [&key](const char *known) { return key == known; }))
            return refuse(QStringLiteral("unknown line %1").arg(quoted(line)));
        if (fields.contains(key))
            return refuse(QStringLiteral("%1 given twice").arg(QString::fromLatin1(key)));
        // Percent-encoded: printable, no blanks.
        if (!std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c <= '~'; }))
            return refuse(QStringLiteral("the value of %1 is not encoded").arg(QString::fromLatin1(key)));
        fields.insert(key, QByteArray::fromPercentEncoding(value));
    }
    return fields;
}

// The words each outcome is written as; writeResult and readResult both look them up here.
constexpr std::pair<Result::Outcome, const char *> OutcomeWords[] = {
    {Result::Outcome::Read, "read"},
    {Result::Outcome::Unchanged, "unchanged"},
    {Result::Outcome::Failed, "failed"},
};

} // namespace

QByteArray writeRequest(const Request &request)
{
    Writer writer;
    writer.add("url", request.url.toUtf8());
    // The tail size goes as decimal text; readRequest refuses it unless it parses and is not
    // negative.
    writer.add("tail", QByteArray::number(request.tailBytes));
    writer.add("etag", request.etag);
    writer.add("last-modified", request.lastModified);
    return writer.finish();
}

std::optional<Request> readRequest(const QByteArray &text, QString *error)
{
    // Absent keys read as empty, which refuses the message when url or tail is missing but not
    // when the validators are.
    const std::optional<Fields> fields = readFields(text, {"url", "tail", "etag", "last-modified"}, error);
    if (!fields)
        return std::nullopt;
    Request request;
    request.url = QString::fromUtf8(fields->value("url"));
    bool number = false;
    request.tailBytes = fields->value("tail").toLongLong(&number);
    if (request.url.isEmpty() || !number || request.tailBytes < 0) {
        if (error)
            *error = QStringLiteral("no address or no tail size");
        return std::nullopt;
    }
    request.etag = fields->value("etag");
    request.lastModified = fields->value("last-modified");
    return request;
}

QByteArray writeResult(const Result &result)
{
    Writer writer;
    // The outcome line comes first, written as the word OutcomeWords pairs with it.
    for (const auto &[outcome, word] : OutcomeWords) {
        if (outcome == result.outcome)
            writer.add("outcome", word);
    }
    switch (result.outcome) {
    case Result::Outcome::Read:
        writer.add("etag", result.etag);
        writer.add("last-modified", result.lastModified);
        // A Read result without a line writes no line field, so readResult leaves its line unset
        // as well.
        if (result.line)
            writer.add("line", result.line->toUtf8());
        break;
    case Result::Outcome::Unchanged:
        break;
    case Result::Outcome::Failed:
        writer.add("reason", result.reason.toUtf8());
        break;
    }
    return writer.finish();
}

std::optional<Result> readResult(const QByteArray &text, QString *error)
{
    const std::optional<Fields> fields
        = readFields(text, {"outcome", "etag", "last-modified", "line", "reason"}, error);
    if (!fields)
        return std::nullopt;
    Result result;
    const QByteArray word = fields->value("outcome");
    const auto known = std::find_if(std::begin(OutcomeWords), std::end(OutcomeWords),
                                    [&word](const auto &pair) { return word == pair.second; });
    // An absent outcome reads as empty and matches no word, so it is refused too.
    if (known == std::end(OutcomeWords)) {
        if (error)
            *error = QStringLiteral("no known outcome: %1").arg(quoted(word));
        return std::nullopt;
    }
    result.outcome = known->first;
    result.etag = fields->value("etag");
    result.lastModified = fields->value("last-modified");
    if (fields->contains("line"))
        result.line = QString::fromUtf8(fields->value("line"));
    // The reason and the validators are read whatever the outcome, and are empty where absent.
    result.reason = QString::fromUtf8(fields->value("reason"));
    return result;
}

} // namespace PollExchange
