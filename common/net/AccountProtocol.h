#pragma once

#include "AccountFailure.h"

#include <QString>

#include <functional>
#include <memory>

class HttpClient;
class BackgroundPost;
class QObject;

// The four requests to the account server, the replies they understand and the
// message each outcome shows. The forms only wire these to their fields and dialogs.
namespace AccountProtocol {

// What one authentication changes. The caller keeps it between checks: a reply that
// says nothing about a value leaves it as the previous check left it.
struct AuthState
{
    bool authenticated = false;
    int point = 0;
    QString xmlElement; // the element most recently started in the reply being read
};

// The main window reads both elements; the settings dialog reads only isAuthenticated.
enum class AuthReader
{
    AccountAndPoints,
    AccountOnly
};

// The reply walk, one call per reader event.
void authReplyStartElement(AuthState &state, const QString &name);
void authReplyText(AuthState &state, const QString &text, AuthReader reader);

// A log-in sent ahead of the moment its answer is read: the client's start-up sends the
// stored member's before the web engine starts, so that the account server answers while
// the engine gets ready. Deleting it drops an answer nobody read.
class StartedLogIn
{
public:
    StartedLogIn(const QString &address, const QString &password);
    ~StartedLogIn();
    StartedLogIn(const StartedLogIn &) = delete;
    StartedLogIn &operator=(const StartedLogIn &) = delete;

    // The post, handed over once: null when it was taken or is for another member.
    std::unique_ptr<BackgroundPost> take(const QString &address, const QString &password);
    // The server has answered (or the post has failed): taking it waits for nothing.
    bool isAnswered() const;
    // Whether it is this member's log-in, the one take() hands over.
    bool isFor(const QString &address, const QString &password) const;
    // Calls `answered` on context's thread once the server has answered or the post has
    // failed; at once (queued) when that has happened already; possibly twice, so the
    // caller goes on once only. Never after context has gone.
    void whenAnswered(QObject *context, std::function<void()> answered);

private:
    std::unique_ptr<BackgroundPost> m_post;
    QString m_address;
    QString m_password;
};

// Posts "m=" + address and "p=" + password, unencoded, and walks the XML reply into
// state. Returns what to tell the member, if anything. A log-in started for the same
// member is waited for instead of posting again.
Failure authenticate(HttpClient &http, const QString &address, const QString &password, AuthState &state,
                     AuthReader reader, StartedLogIn *started = nullptr);

// Sign-up and reminder: the reply text, or on failure the status code, a space and
// whatever body came ("503 ", or " " without a response). They show nothing themselves.
// A certificate that did not check out is also given in `failure`, when one is passed.
QString sendSignUp(HttpClient &http, const QString &address, bool wantsNotices, Failure *failure = nullptr);
QString sendReminder(HttpClient &http, const QString &address, Failure *failure = nullptr);

enum class SignUpOutcome
{
    Created,
    AlreadyRegistered,
    Failed
};
SignUpOutcome signUpOutcome(const QString &reply);
bool reminderSent(const QString &reply);

struct PasswordChange
{
    bool changed = false;
    Failure failure;
};
// Posts "m=", "op=" and "np=" unencoded; a reply without the success text is shown as it stands.
PasswordChange changePassword(HttpClient &http, const QString &address, const QString &currentPassword,
                              const QString &newPassword);

} // namespace AccountProtocol
