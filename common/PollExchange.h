#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the notifier and its poll helper (pelorin-news-poll) say to each other: one
// request on the helper's standard input, one result on its standard output. Each is a
// first line naming the format and its version, lines of "key value" with the value
// percent-encoded (any bytes, one line each), and a last line "end", so that a message
// cut short is never taken for a whole one. Both sides are built together; anything else
// (another version, a key not known here, a key twice) is refused.
namespace PollExchange {

// Neither message comes near this; a longer one is refused unread.
inline constexpr qsizetype MaxMessageSize = 64 * 1024;

struct Request
{
    QString url; // the update log
    qint64 tailBytes = 0; // how much of the log's end to read
    // Validators of the last whole reply, empty when there is none.
    QByteArray etag;
    QByteArray lastModified;
};

struct Result
{
    enum class Outcome
    {
        Read, // a whole reply: its validators, and its last line when it holds one
        Unchanged, // 304: nothing new since the validators sent
        Failed, // no usable reply: reason says why
    };
    Outcome outcome = Outcome::Failed;
    QByteArray etag;
    QByteArray lastModified;
    std::optional<QString> line;
    QString reason;
};

QByteArray writeRequest(const Request &request);
// The request in text, or nothing with the reason in error.
std::optional<Request> readRequest(const QByteArray &text, QString *error);

QByteArray writeResult(const Result &result);
std::optional<Result> readResult(const QByteArray &text, QString *error);

} // namespace PollExchange
