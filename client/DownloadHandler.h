#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

// Saves what a page offers for download (a race card as PDF, data as CSV): asks where,
// offering the Downloads folder and the server's name made one plain file name (never a
// path), and never replacing a file without asking; shows the progress in the status
// bar's gauge and the outcome in its text; offers to open the file when it is there,
// "いいえ" by default, and only its folder when the file would run as a program.
//
// The data goes to a temporary name in the chosen folder and takes the chosen name only
// once it is complete, so a download that is cancelled or fails leaves nothing under
// that name (and its temporary file is removed).
class DownloadHandler : public QObject
{
    Q_OBJECT

public:
    // The window asks the questions; gauge and statusText are the status bar's. The
    // gauge's context menu gets an item that cancels the downloads under way.
    DownloadHandler(QWidget *window, QProgressBar *gauge, QLabel *statusText);
    ~DownloadHandler() override;

    // Takes every download of the profile's pages.
    void watch(QWebEngineProfile *profile);

    // The question "where to save": given the suggested full path, returns the chosen
    // one, or an empty text when the member cancels. The member is asked before a file
    // that exists is replaced, whatever this returns. By default (and when given none) the
    // system's file dialog asks.
    using SaveAsQuestion = std::function<QString(QWidget *window, const QString &suggestedPath)>;
    void setSaveAsQuestion(SaveAsQuestion question);

    // Cancels every download under way (the gauge's menu item).
    void cancelAll();
    int downloadsUnderWay() const { return m_jobs.size(); }

    // The folder offered first: the user's Downloads folder.
    static QString defaultFolder();

    // Whether opening the file would run it: a desktop entry, a script, a program of
    // either system, a Java archive, anything with an execute bit; told by its MIME type
    // from its name and from its content, and by the names Windows runs.
    static bool runsAsProgram(const QString &path);

signals:
    // A page has offered a file, before the member is asked where to save it. The link
    // that led here started a navigation that ends in this download, not in a document:
    // the page stays as it was.
    void downloadOffered(QWebEnginePage *page);
    // A download has ended: saved under finalPath, or not (cancelled or failed; then
    // nothing is left under finalPath that this download put there).
    void downloadEnded(const QString &finalPath, bool saved);

private:
    struct Job
    {
        QPointer<QWebEngineDownloadRequest> request;
        QString finalPath;
        QString partPath; // the temporary name, in the same folder
    };

    void takeRequest(QWebEngineDownloadRequest *request);
    QString askForPath(const QString &suggestedPath) const;
    bool isTaken(const QString &path) const;
    QString partPathFor(const QString &finalPath) const;
    void follow(Job *job);
    void finish(Job *job);
    void fail(Job *job, const QString &reason);
    void drop(Job *job, const QString &statusText, bool removePart);
    void showProgress();

    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_gauge;
    QPointer<QLabel> m_statusText;
    QAction *m_cancelAction;
    SaveAsQuestion m_saveAs;
    QList<Job *> m_jobs;
};
