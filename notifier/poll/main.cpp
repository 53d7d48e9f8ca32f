// pelorin-news-poll: one poll of the service's update log for the notifier (PelorinNews),
// which starts it beside itself for each poll. It reads the request on its standard input
// (PollExchange: the log's address, how much of its end to read, the validators of the
// last whole reply), reads the log's tail through the programs' HTTP client, finds the
// last whole line and decodes it from the code page, writes the result on its standard
// output and ends. What goes wrong is logged on its standard error, which the notifier
// passes on to its own. Exit status: 0 when a result was written (a failed read is a
// result too), 2 when the request could not be read, 3 when the result could not be
// written.
//
// It exists so that the notifier never loads the network libraries: it idles all day, and
// they would stay in it for the rest of the day once loaded.
#include "Cp932.h"
#include "Logging.h"
#include "PollExchange.h"
#include "UpdateLog.h"
#include "net/HttpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkProxyFactory>

#include <cstdio>
#include <optional>

namespace {

enum ExitStatus
{
    Done = 0,
    BadRequest = 2,
    NotWritten = 3,
};

PollExchange::Result resultOf(const HttpTransfer &transfer)
{
    PollExchange::Result result;
    if (transfer.failed()) {
        // The transport has logged the failure itself; a 304 is no failure of the poll.
        const HttpError &error = transfer.error();
        const bool unchanged = error.kind() == HttpError::Kind::Status && error.statusCode() == QLatin1String("304");
        result.outcome = unchanged ? PollExchange::Result::Outcome::Unchanged : PollExchange::Result::Outcome::Failed;
        result.reason = QString::fromUtf8(error.what());
        return result;
    }
    const HttpResponse &response = transfer.response();
    result.outcome = PollExchange::Result::Outcome::Read;
    result.etag = response.header(QByteArrayLiteral("ETag"));
    result.lastModified = response.header(QByteArrayLiteral("Last-Modified"));
    QByteArray line;
    if (UpdateLog::lastLine(response.body, response.startsAtBeginning, &line))
        result.line = Cp932::toUnicode(line);
    else
        qCWarning(lcNews) << "the update log's reply holds no whole line";
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pelorin-news-poll"));

    // The notifier writes the request whole and closes the input: it ends there.
    QFile input;
    QString error;
    std::optional<PollExchange::Request> request;
    if (input.open(stdin, QIODevice::ReadOnly))
        request = PollExchange::readRequest(input.readAll(), &error);
    else
        error = input.errorString();
    if (!request) {
        qCWarning(lcNews).noquote() << "the poll helper's request cannot be read:" << error;
        return BadRequest;
    }

    QNetworkProxyFactory::setUseSystemConfiguration(true); // the system's proxy, as for every request
    HttpClient http(HttpClient::Pool::Own);
    HttpHeaders validators;
    if (!request->etag.isEmpty())
        validators.append({QByteArrayLiteral("If-None-Match"), request->etag});
    if (!request->lastModified.isEmpty())
        validators.append({QByteArrayLiteral("If-Modified-Since"), request->lastModified});
    HttpTransfer *transfer = http.startGet(request->url, validators, request->tailBytes);
    QObject::connect(transfer, &HttpTransfer::finished, &app, [transfer] {
        QFile output;
        const QByteArray text = PollExchange::writeResult(resultOf(*transfer));
        if (!output.open(stdout, QIODevice::WriteOnly) || output.write(text) != text.size() || !output.flush()) {
            qCWarning(lcNews).noquote() << "the poll helper's result cannot be written:" << output.errorString();
            QCoreApplication::exit(NotWritten);
            return;
        }
        QCoreApplication::exit(Done);
    });
    return QCoreApplication::exec();
}
