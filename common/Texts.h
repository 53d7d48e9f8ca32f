#pragma once

#include "AccountFailure.h"

#include <QString>

// What the programs say to the member, in one place: every message a window shows is
// written here, so that the wording can be read and changed without reading the code
// that decides when it shows. Lower layers report what happened; the windows pick the
// text from here.
namespace Texts {

// The product's name as the member knows it: the main window's caption and every
// message's heading.
QString productTitle();

// The notifier's name in the tray and above its messages.
QString newsTitle();

// ---- Start-up and main window
QString dataFolderFailed();
QString accountRefused(const QString &userName);
// The start-up's log-in reached no server; the client logs in by itself once it can.
QString accountServerUnreachable();
// The status bar while the log-in is out, and while the next one waits.
QString loggingIn();
QString waitingForNetwork();
QString logInRetryIn(int seconds);
QString settingsNotSaved(const QString &location);
QString votingSetIncomplete();

// ---- The browser
QString badAddress(const QString &url);
QString noPageBack();
QString noPageForward();
// A page whose renderer has gone: the heading, why it went, and what the button does.
enum class RendererLoss
{
    Ended,
    Abnormal,
    Crashed,
    Killed
};
QString rendererLostHeading();
QString rendererLostReason(RendererLoss loss, int exitCode);
QString rendererLostHint();
QString reloadButton();
QString reloadName();

// ---- Downloads
// The question where to save, and the status bar gauge's menu item that stops what is
// coming in.
QString saveAsTitle();
QString cancelDownloads();
// The status bar's text: what is coming in, and how the last download ended.
QString downloadingFile(const QString &fileName, const QString &amount);
QString downloadingFiles(int count, const QString &amount);
QString downloadCancelled(const QString &fileName);
QString downloadCompleted(const QString &fileName);
QString downloadFailed(const QString &fileName);
// The questions once a file is there, and before one is replaced.
QString replaceFile(const QString &fileName);
QString savedOpenFile(const QString &fileName);
QString savedProgramOpenFolder(const QString &fileName);
// A download that stopped: the message, with why, in the member's words.
enum class DownloadFailure
{
    FolderNotWritable,
    DiskFull,
    NameTooLong,
    FileTooLarge,
    Unsafe,
    NotWritten,
    ConnectionLost,
    TimedOut,
    ServerUnreachable,
    NotPermitted,
    CertificateProblem,
    NotSent,
    Incomplete,
    NotNamed,
    Unknown
};
QString downloadFailedBecause(const QString &fileName, const QString &reason);
QString downloadFailure(DownloadFailure failure);
// The name a download takes when the server's name for it leaves nothing.
QString downloadFallbackName();

// ---- The window frame
// The caption's icon, which opens the system menu, and the menu's items.
QString frameSystemMenu();
QString frameRestoreItem();
QString frameMinimizeItem();
QString frameMaximizeItem();
QString frameCloseItem();
// The caption's buttons, as their tooltips and to screen readers (closing: closeButton()).
QString frameMinimize();
QString frameMaximize();
QString frameRestore();

// ---- Find in page
QString findBarName();
QString findLabel();
QString findFieldName();
QString findPrevious();
QString findNext();
QString findClose();
QString findCountName();
// The count beside the field: none found, or the one shown of how many.
QString findNoMatch();
QString findMatchOf(int count, int active);

// ---- Printing
QString printTitle();
QString printing();
QString printed();
QString printFailedStatus();
QString printFailed();

// ---- Version information
// The splash, shown again as the version window, to screen readers.
QString versionWindowName();
QString versionUnavailable();

// ---- The notifier
QString noTrayIcon();
// A close button, as its tooltip and to screen readers: the alert's and the window
// frame's.
QString closeButton();

// ---- Account settings
QString settingsAccountRefused();

// ---- The account server
// A failed request or an unreadable reply, as the member reads it (empty for none).
QString accountFailure(const AccountProtocol::Failure &failure);
QString networkProblem(const QString &statusCode);
// A server's certificate that did not check out, in a line that names the problem: what
// the account's windows say (with the note that nothing was sent) and the reason a page
// shows in the page's place. Empty for None.
QString certificateProblem(CertificateProblem problem);
// What the server said in its own words, shown as plain text and cut to a length a
// message can hold.
QString serverReply(const QString &text);
inline constexpr int ServerReplyLimit = 400;

// ---- First-run wizard
QString wizardTitle();
QString wizardSignedUp();
QString wizardAlreadyRegistered();
QString wizardReminderSentRestart();
QString wizardReminderSent();
QString wizardSignInFailed();
QString wizardNoAddress();
QString wizardQuitUnfinished();

} // namespace Texts
