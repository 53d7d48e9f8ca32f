#include "DownloadHandler.h"

#include "DownloadName.h"
#include "Logging.h"
#include "MessageDialog.h"
#include "Texts.h"
#include "platform/Platform.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <filesystem>
#include <system_error>

namespace {

// The engine writes to the name it is given with this suffix while the data comes in.
const QString EngineSuffix = QStringLiteral(".download");
// Ours, on the chosen name; room is kept for a number before it and the engine's after it.
const QString PartSuffix = QStringLiteral(".part");
const qsizetype PartRoom = QStringLiteral(".9999").size() + PartSuffix.size() + EngineSuffix.size();

// The kinds of file that run as a program when opened, by their MIME type: a type counts
// with everything derived from it. Beneath application/x-executable the shared MIME
// database puts the scripts (shell, Perl, Python, Ruby, Lua, JavaScript) and AppImages;
// Windows programs, desktop entries and Java archives derive from none of it, each is
// named.
const QStringList ProgramTypes = {
    QStringLiteral("application/x-executable"),
    QStringLiteral("application/x-pie-executable"),
    QStringLiteral("application/x-sharedlib"),
    QStringLiteral("application/x-shellscript"),
    QStringLiteral("application/x-desktop"),
    QStringLiteral("application/vnd.appimage"),
    QStringLiteral("application/x-ms-dos-executable"),
    QStringLiteral("application/vnd.microsoft.portable-executable"),
    QStringLiteral("application/x-msdownload"),
    QStringLiteral("application/x-msi"),
    QStringLiteral("application/x-ms-shortcut"),
    QStringLiteral("application/x-mswinurl"),
    QStringLiteral("application/x-bat"),
    QStringLiteral("text/vbscript"),
    QStringLiteral("text/x-ms-regedit"),
    QStringLiteral("application/x-java-archive"),
    QStringLiteral("application/x-java-jnlp-file"),
    QStringLiteral("application/x-java"),
};

// What Windows runs by its name alone, and the MIME database does not know as a program.
const QStringList WindowsProgramSuffixes = {
    QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com"), QStringLiteral("cpl"), QStringLiteral("hta"),
    QStringLiteral("jse"), QStringLiteral("lnk"), QStringLiteral("msc"), QStringLiteral("msp"), QStringLiteral("pif"),
    QStringLiteral("ps1"), QStringLiteral("scr"), QStringLiteral("vbe"), QStringLiteral("wsf"), QStringLiteral("wsh"),
};

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Something is there under that name: a file, a folder, or a link, even one that leads
// nowhere (QFileInfo::exists follows a link, and the engine would write through it).
bool occupied(const QString &path)
{
    const QFileInfo entry(path);
    return entry.exists() || entry.isSymLink();
}

QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// Why a download stopped, as the member is told.
Texts::DownloadFailure failureOf(QWebEngineDownloadRequest::DownloadInterruptReason reason)
{
    using R = QWebEngineDownloadRequest;
    using F = Texts::DownloadFailure;
    switch (reason) {
    case R::FileAccessDenied:
        return F::FolderNotWritable;
    case R::FileNoSpace:
        return F::DiskFull;
    case R::FileNameTooLong:
        return F::NameTooLong;
    case R::FileTooLarge:
        return F::FileTooLarge;
    case R::FileVirusInfected:
    case R::FileBlocked:
    case R::FileSecurityCheckFailed:
        return F::Unsafe;
    case R::FileFailed:
    case R::FileTransientError:
    case R::FileTooShort:
    case R::FileHashMismatch:
        return F::NotWritten;
    case R::NetworkFailed:
    case R::NetworkDisconnected:
    case R::NetworkInvalidRequest:
        return F::ConnectionLost;
    case R::NetworkTimeout:
        return F::TimedOut;
    case R::NetworkServerDown:
    case R::ServerUnreachable:
        return F::ServerUnreachable;
    case R::ServerUnauthorized:
    case R::ServerForbidden:
        return F::NotPermitted;
    case R::ServerCertProblem:
        return F::CertificateProblem;
    case R::ServerFailed:
    case R::ServerBadContent:
        return F::NotSent;
    case R::NoReason:
    case R::UserCanceled:
        break;
    }
    // The engine also gives reasons this enumeration leaves out (a body shorter than its
    // announced length is 38); their ranges still tell whose fault it is.
    const int code = static_cast<int>(reason);
    if (code >= 20 && code < 30)
        return F::ConnectionLost;
    if (code >= 30 && code < 40)
        return F::Incomplete;
    return F::Unknown;
}

QString askWithFileDialog(QWidget *window, const QString &suggestedPath)
{
    // The replace question is ours (in Japanese, through the message dialog).
    return QFileDialog::getSaveFileName(window, Texts::saveAsTitle(), suggestedPath, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace

DownloadHandler::DownloadHandler(QWidget *window, QProgressBar *gauge, QLabel *statusText)
    : QObject(window)
    , m_window(window)
    , m_gauge(gauge)
    , m_statusText(statusText)
    , m_cancelAction(new QAction(Texts::cancelDownloads(), this))
    , m_saveAs(askWithFileDialog)
{
    m_cancelAction->setEnabled(false);
    connect(m_cancelAction, &QAction::triggered, this, &DownloadHandler::cancelAll);
    if (m_gauge) {
        m_gauge->setContextMenuPolicy(Qt::ActionsContextMenu);
        m_gauge->addAction(m_cancelAction);
    }
}

DownloadHandler::~DownloadHandler()
{
    // Whatever is still coming in will never be complete: leave no temporary file.
    for (Job *job : QList(m_jobs)) {
        if (job->request) {
            job->request->disconnect(this);
            if (!job->request->isFinished())
                job->request->cancel();
        }
        drop(job, QString(), true);
    }
}

void DownloadHandler::watch(QWebEngineProfile *profile)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadHandler::takeRequest);
}

void DownloadHandler::setSaveAsQuestion(SaveAsQuestion question)
{
    m_saveAs = question ? std::move(question) : askWithFileDialog;
}

QString DownloadHandler::defaultFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void DownloadHandler::takeRequest(QWebEngineDownloadRequest *request)
{
    if (request->state() != QWebEngineDownloadRequest::DownloadRequested)
        return; // taken already
    // The engine resumes a download cut short on its own, and this engine version asks
    // again where it goes, with a new request object that takes over the updates: to
    // the same temporary file, without asking the member.
    for (Job *job : std::as_const(m_jobs)) {
        if (job->request && job->request != request && job->request->id() == request->id()) {
            qCDebug(lcClient) << "download resumed" << job->partPath;
            job->request->disconnect(this);
            job->request = request;
            const QFileInfo part(job->partPath);
            request->setDownloadDirectory(part.absolutePath());
            request->setDownloadFileName(part.fileName());
            follow(job);
            request->accept();
            return;
        }
    }
    emit downloadOffered(request->page());
    // The server's name is data: whatever it holds, the question starts in the Downloads
    // folder with one plain file name. The member may still choose any folder there.
    const QString suggested = request->suggestedFileName();
    const QString name = plainFileName(suggested.isEmpty() ? request->downloadFileName() : suggested);
    const QString finalPath = askForPath(QDir(defaultFolder()).filePath(name));
    if (finalPath.isEmpty()) {
        request->cancel();
        if (m_statusText)
            m_statusText->setText(Texts::downloadCancelled(name));
        emit downloadEnded(QString(), false);
        return;
    }

    auto *job = new Job {request, finalPath, partPathFor(finalPath)};
    m_jobs.append(job);
    m_cancelAction->setEnabled(true);
    qCDebug(lcClient) << "download of" << loggableUrl(request->url()) << "to" << job->partPath;
    const QFileInfo part(job->partPath);
    request->setDownloadDirectory(part.absolutePath());
    request->setDownloadFileName(part.fileName());
    follow(job);
    request->accept();
    showProgress();
}

QString DownloadHandler::askForPath(const QString &suggestedPath) const
{
    QString path = suggestedPath;
    for (;;) {
        path = m_saveAs(m_window, path);
        if (path.isEmpty())
            return {};
        path = QFileInfo(path).absoluteFilePath();
        if (!isTaken(path))
            return path;
        const auto answer = MessageDialog::show(m_window, MessageDialog::Type::Confirmation,
                                                Texts::replaceFile(fileName(path)), MessageDialog::Buttons::YesNo);
        if (answer == MessageDialog::Result::Yes)
            return path;
    }
}

// A file of that name, or a download under way that will take it.
bool DownloadHandler::isTaken(const QString &path) const
{
    if (occupied(path))
        return true;
    for (const Job *job : m_jobs) {
        if (job->finalPath == path)
            return true;
    }
    return false;
}

QString DownloadHandler::partPathFor(const QString &finalPath) const
{
    // Anything already there, a link that leads nowhere included, means another name: the
    // engine would follow a link and write wherever it points. The temporary name stays
    // within the file system's length however long the chosen one is.
    const QFileInfo target(finalPath);
    const QDir folder(target.absolutePath());
    const QString stem = fittedFileName(target.fileName(), MaxFileNameBytes - PartRoom);
    const auto used = [this](const QString &candidate) {
        if (occupied(candidate) || occupied(candidate + EngineSuffix))
            return true;
        for (const Job *job : m_jobs) {
            if (job->partPath == candidate)
                return true;
        }
        return false;
    };
    QString candidate = folder.filePath(stem + PartSuffix);
    for (int n = 1; used(candidate); ++n)
        candidate = folder.filePath(QStringLiteral("%1.%2%3").arg(stem).arg(n).arg(PartSuffix));
    return candidate;
}

bool DownloadHandler::runsAsProgram(const QString &path)
{
    const QFileInfo file(path);
    if (file.permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther))
        return true;
    if (WindowsProgramSuffixes.contains(file.suffix().toLower()))
        return true;
    // By its name, by its content and by both: a script without a telling name is still
    // a script, and a name the desktop runs is run whatever the content.
    const QMimeDatabase mimeTypes;
    for (const auto mode : {QMimeDatabase::MatchExtension, QMimeDatabase::MatchContent, QMimeDatabase::MatchDefault}) {
        const QMimeType type = mimeTypes.mimeTypeForFile(file, mode);
        // The database derives JSON from JavaScript; JSON is data, and opens as such.
        if (type.inherits(QStringLiteral("application/json")))
            continue;
        for (const QString &program : ProgramTypes) {
            if (type.inherits(program))
                return true;
        }
    }
    return false;
}

void DownloadHandler::follow(Job *job)
{
    QWebEngineDownloadRequest *request = job->request;
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &DownloadHandler::showProgress);
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &DownloadHandler::showProgress);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this,
            [this, job](QWebEngineDownloadRequest::DownloadState state) {
                switch (state) {
                case QWebEngineDownloadRequest::DownloadCompleted:
                    finish(job);
                    break;
                case QWebEngineDownloadRequest::DownloadCancelled:
                    drop(job, Texts::downloadCancelled(fileName(job->finalPath)), true);
                    break;
                case QWebEngineDownloadRequest::DownloadInterrupted:
                    fail(job, Texts::downloadFailure(failureOf(job->request->interruptReason())));
                    break;
                case QWebEngineDownloadRequest::DownloadRequested:
                case QWebEngineDownloadRequest::DownloadInProgress:
                    break;
                }
            });
}

void DownloadHandler::finish(Job *job)
{
    // Replaces a file the member agreed to replace in one step, so the old one stays
    // whole until the new one is there.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(job->partPath.toStdU16String()),
                            std::filesystem::path(job->finalPath.toStdU16String()), error);
    if (error) {
        qCWarning(lcClient) << "could not give the download its name" << job->finalPath << ":"
                            << QString::fromLocal8Bit(error.message());
        fail(job, Texts::downloadFailure(Texts::DownloadFailure::NotNamed));
        return;
    }
    const QString finalPath = job->finalPath;
    drop(job, Texts::downloadCompleted(fileName(finalPath)), false);
    emit downloadEnded(finalPath, true);
    // Asked once the engine's signal has returned. What a server sent is opened only when
    // the member says so: Return answers "いいえ". A file that would run as a program is
    // never opened from here, whatever its name claims; its folder is, if the member wants.
    QTimer::singleShot(0, this, [this, finalPath] {
        if (runsAsProgram(finalPath)) {
            const auto answer = MessageDialog::show(m_window, MessageDialog::Type::Confirmation,
                                                    Texts::savedProgramOpenFolder(fileName(finalPath)),
                                                    MessageDialog::Buttons::YesNo, MessageDialog::Result::No);
            if (answer == MessageDialog::Result::Yes)
                Platform::openUrlOutside(QUrl::fromLocalFile(QFileInfo(finalPath).absolutePath()));
            return;
        }
        const auto answer = MessageDialog::show(m_window, MessageDialog::Type::Confirmation,
                                                Texts::savedOpenFile(fileName(finalPath)),
                                                MessageDialog::Buttons::YesNo, MessageDialog::Result::No);
        if (answer == MessageDialog::Result::Yes)
            Platform::openUrlOutside(QUrl::fromLocalFile(finalPath));
    });
}

void DownloadHandler::fail(Job *job, const QString &reason)
{
    const QString finalPath = job->finalPath;
    qCWarning(lcClient) << "download to" << finalPath << "failed:" << reason << "engine's reason"
                        << (job->request ? static_cast<int>(job->request->interruptReason()) : 0);
    // An interrupted download could be resumed; this one is given up, with its data.
    if (job->request) {
        job->request->disconnect(this);
        if (!job->request->isFinished())
            job->request->cancel();
    }
    drop(job, Texts::downloadFailed(fileName(finalPath)), true);
    MessageDialog::show(m_window, MessageDialog::Type::Error,
                        Texts::downloadFailedBecause(fileName(finalPath), reason));
}

void DownloadHandler::drop(Job *job, const QString &statusText, bool removePart)
{
    if (!m_jobs.removeOne(job))
        return;
    if (job->request)
        job->request->disconnect(this);
    if (removePart) {
        for (const QString &path : {job->partPath, job->partPath + EngineSuffix}) {
            if (occupied(path) && !QFile::remove(path))
                qCWarning(lcClient) << "could not remove the unfinished download" << path;
        }
        emit downloadEnded(job->finalPath, false);
    }
    delete job;
    m_cancelAction->setEnabled(!m_jobs.isEmpty());
    if (m_statusText && !statusText.isEmpty())
        m_statusText->setText(statusText);
    showProgress();
}

void DownloadHandler::cancelAll()
{
    for (Job *job : QList(m_jobs)) {
        if (job->request)
            job->request->cancel(); // answered by the state change
        else
            drop(job, Texts::downloadCancelled(fileName(job->finalPath)), true);
    }
}

void DownloadHandler::showProgress()
{
    if (!m_gauge)
        return;
    if (m_jobs.isEmpty()) {
        m_gauge->setMaximum(100);
        m_gauge->setValue(0);
        return;
    }
    qint64 received = 0;
    qint64 total = 0;
    bool sizesKnown = true;
    for (const Job *job : m_jobs) {
        if (!job->request)
            continue;
        received += job->request->receivedBytes();
        if (job->request->totalBytes() > 0)
            total += job->request->totalBytes();
        else
            sizesKnown = false;
    }
    m_gauge->setMaximum(100);
    m_gauge->setValue(sizesKnown && total > 0 ? static_cast<int>(received * 100 / total) : 0);
    if (!m_statusText)
        return;
    const QString amount
        = sizesKnown && total > 0 ? sizeText(received) + QStringLiteral(" / ") + sizeText(total) : sizeText(received);
    if (m_jobs.size() == 1)
        m_statusText->setText(Texts::downloadingFile(fileName(m_jobs.first()->finalPath), amount));
    else
        m_statusText->setText(Texts::downloadingFiles(static_cast<int>(m_jobs.size()), amount));
}
