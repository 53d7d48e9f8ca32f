/*
 * Talks to the service's account scripts over HttpClient for log-in, sign-up, the password
 * reminder and password change. A log-in can be started early as a StartedLogIn that holds a
 * BackgroundPost. authenticate takes that post when the address and password match, or posts again
 * otherwise, then reads the XML reply into AuthState through authReplyStartElement and
 * authReplyText. Sign-up and reminder return the reply text, which signUpOutcome and reminderSent
 * then judge. HttpError is sorted into cancelled, certificate, 404 and network cases and returned
 * as Failure values, never thrown on.
 */
#include "net/AccountProtocol.h"

#include "AppError.h"
#include "Cp932.h"
#include "DecimalText.h"
#include "FormEncoding.h"
#include "Logging.h"
#include "ServiceUrls.h"
#include "XmlReader.h"
#include "net/HttpClient.h"

namespace AccountProtocol {

namespace {

QString accountUrl(const char *script)
{
    return ServiceUrls::accountScript(script);
}

// The server answers in UTF-8; the client reads it in its own code page, so a character
// the code page cannot hold reads as "?", as it always has.
QString replyText(const QByteArray &body)
{
    return Cp932::toUnicode(Cp932::fromUnicode(QString::fromUtf8(body)));
}

QStringList logInLines(const QString &address, const QString &password)
{
    return {QStringLiteral("m=") + address, QStringLiteral("p=") + password};
}

// A request the server's certificate stopped before it was sent (the client logged where).
Failure certificateFailure(const HttpError &error)
{
    Failure failure;
    failure.kind = Failure::Kind::Certificate;
    failure.certificate = error.certificateProblem();
    return failure;
}

// failure may be null; only a certificate error is recorded in it. Any other error becomes text
// such as "500 ", which signUpOutcome reads as Failed and reminderSent as false.
QString postForText(HttpClient &http, const char *script, const QStringList &lines, Failure *failure)
{
    try {
        return replyText(http.post(accountUrl(script), lines).body);
    } catch (const HttpError &error) {
        if (failure && error.kind() == HttpError::Kind::Certificate)
            *failure = certificateFailure(error);
        // No body comes with an error status, so this is the code and a space.
        return error.statusCode() + QLatin1Char(' ');
    }
}

} // namespace

void authReplyStartElement(AuthState &state, const QString &name)
{
    // Only the latest start element is remembered, and every text that follows is attributed to
    // it.
    state.xmlElement = name;
}

void authReplyText(AuthState &state, const QString &text, AuthReader reader)
{
    if (state.xmlElement == QLatin1String("isAuthenticated")) {
        // The comparison ignores case, so "TRUE" counts too; any other text sets authenticated to
        // false.
        state.authenticated = text.toLower() == QLatin1String("true");
    } else if (reader == AuthReader::AccountAndPoints && state.xmlElement == QLatin1String("point")) {
        int point = 0;
        // The point is read only by the AccountAndPoints reader; when parseDecimalInt32 reports
        // failure, the point is set to 0 rather than left as it was.
        state.point = parseDecimalInt32(text, &point) ? point : 0;
    }
}

StartedLogIn::StartedLogIn(const QString &address, const QString &password)
    : m_post(std::make_unique<BackgroundPost>(accountUrl("auth"), logInLines(address, password)))
    , m_address(address)
    , m_password(password)
{
}

StartedLogIn::~StartedLogIn() = default; // an untaken post is cut short

bool StartedLogIn::isAnswered() const
{
    // After take has moved the post out, m_post is null, so this and isFor both return false.
    return m_post && m_post->isDone();
}

bool StartedLogIn::isFor(const QString &address, const QString &password) const
{
    return m_post && address == m_address && password == m_password;
}

void StartedLogIn::whenAnswered(QObject *context, std::function<void()> answered)
{
    if (!m_post)
        return;
    // Connected before the answer is looked at, so that one coming in between is not
    // missed; the caller takes the answer once, whichever call comes first.
    QObject::connect(m_post.get(), &BackgroundPost::done, context, answered,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    if (m_post->isDone())
        QMetaObject::invokeMethod(context, std::move(answered), Qt::QueuedConnection);
}

std::unique_ptr<BackgroundPost> StartedLogIn::take(const QString &address, const QString &password)
{
    // When the credentials differ, the post stays in place; when they match, it is moved out, so a
    // second take returns null.
    if (address != m_address || password != m_password)
        return nullptr;
    return std::move(m_post);
}

Failure authenticate(HttpClient &http, const QString &address, const QString &password, AuthState &state,
                     AuthReader reader, StartedLogIn *started)
{
    // Only the element name is reset; authenticated and point keep their earlier values unless
    // this reply sets them.
    state.xmlElement.clear();
    QByteArray reply;
    try {
        // The early post is used only when its credentials match; otherwise a fresh post goes out
        // with the lines given here.
        const std::unique_ptr<BackgroundPost> sent = started ? started->take(address, password) : nullptr;
        reply = sent ? http.finish(*sent).body : http.post(accountUrl("auth"), logInLines(address, password)).body;
    } catch (const HttpError &error) {
        // Ended because the program is closing: nobody is there to be told.
        if (error.kind() == HttpError::Kind::Cancelled)
            return {};
        qCWarning(lcAccount) << "log-in request failed:" << error.statusCode() << error.detail();
        if (error.kind() == HttpError::Kind::Certificate)
            return certificateFailure(error);
        // A 404 counts as no failure, as an empty reply does: the state is left untouched.
        if (error.statusCode() == QLatin1String("404"))
            return {};
        // The failure carries the status code and whether the server could be reached at all, so
        // the caller can word its message.
        return {Failure::Kind::Network, error.statusCode(), error.serverUnreachable()};
    }
    if (reply.isEmpty())
        return {};

    XmlReader xml;
    xml.onParseStartElement
        = [&](const QString &name, const QXmlStreamAttributes &) { authReplyStartElement(state, name); };
    xml.onParseText = [&](const QString &text) { authReplyText(state, text, reader); };
    try {
        xml.load(reply);
    } catch (const AppError &error) {
        qCWarning(lcAccount) << "log-in reply could not be read:" << error.message();
        return {Failure::Kind::XmlParse, error.message()};
    }
    return {};
}

QString sendSignUp(HttpClient &http, const QString &address, bool wantsNotices, Failure *failure)
{
    // wantsNotices chooses between an=1 and an=0; the address is form-encoded first.
    return postForText(http, "regist",
                       {QStringLiteral("email=") + EncodeFormValue(address),
                        wantsNotices ? QStringLiteral("an=1") : QStringLiteral("an=0"), QStringLiteral("pr=Q0002")},
                       failure);
}

QString sendReminder(HttpClient &http, const QString &address, Failure *failure)
{
    return postForText(http, "reminder", {QStringLiteral("m=") + EncodeFormValue(address)}, failure);
}

SignUpOutcome signUpOutcome(const QString &reply)
{
    // Only an exact "<OK>" counts as created; the phrase check comes next, and anything else,
    // error texts included, is Failed.
    if (reply == QLatin1String("<OK>"))
        return SignUpOutcome::Created;
    if (reply.contains(QStringLiteral("登録済み")))
        return SignUpOutcome::AlreadyRegistered;
    return SignUpOutcome::Failed;
}

bool reminderSent(const QString &reply)
{
    return reply.contains(QStringLiteral("パスワードをメールでお送"));
}

PasswordChange changePassword(HttpClient &http, const QString &address, const QString &currentPassword,
                              const QString &newPassword)
{
    PasswordChange result;
    try {
        const QString reply
            = replyText(http.post(accountUrl("change_pass"),
                                  {QStringLiteral("m=") + address, QStringLiteral("op=") + currentPassword,
                                   QStringLiteral("np=") + newPassword})
                            .body);
        // changed is set only when the reply holds that phrase. An empty reply gives neither
        // changed nor a failure.
        result.changed = reply.contains(QStringLiteral("パスワードを変更いたしました"));
        if (!result.changed && !reply.isEmpty())
            result.failure = {Failure::Kind::ServerText, reply};
    } catch (const HttpError &error) {
        if (error.kind() == HttpError::Kind::Cancelled)
            return result;
        qCWarning(lcAccount) << "password change request failed:" << error.statusCode() << error.detail();
        if (error.kind() == HttpError::Kind::Certificate) {
            result.failure = certificateFailure(error);
            return result;
        }
        // A 404 leaves the result with changed false and no failure, just as a cancellation does.
        if (error.statusCode() != QLatin1String("404"))
            result.failure = {Failure::Kind::Network, error.statusCode()};
    }
    return result;
}

} // namespace AccountProtocol
