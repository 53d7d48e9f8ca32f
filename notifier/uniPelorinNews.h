#pragma once

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>
#include <memory>

class AlertWindow;
class PollProcess;
class QAction;
class QMenu;
class QTimer;
class RetrySchedule;
namespace SystemEvents {
class NetworkState;
class WakeWatch;
} // namespace SystemEvents

// The notifier's form. It is never shown: no window, no taskbar button. What the user
// sees is the tray icon with its menu and, when the service publishes new data, the
// alert. It reads the section "News" of the settings store once at creation and writes
// it back once when it closes.
class TfrmPelorinNews : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FirstPollInterval = 180000; // ms after start
    static constexpr int PollInterval = 600000; // ms between later polls
    // A poll's helper still running this long after its start is ended: the poll has
    // failed, and the next tick polls afresh. Well inside the interval, and beyond the
    // transport's own time-outs.
    static constexpr int PollDeadline = 120000; // ms
    // A poll that failed is tried again sooner than the next tick: at first after this,
    // then twice as long each time, at most PollInterval. The network's return and the
    // machine's waking poll at once; but no poll comes sooner than PollGap after the one
    // before, whatever asks for it.
    static constexpr int PollRetryFirst = 30000; // ms
    static constexpr int PollGap = 30000; // ms

    explicit TfrmPelorinNews(QWidget *parent = nullptr);
    ~TfrmPelorinNews() override;

    // The form's creation. False when there is no notification area to live in: the
    // user has been told, and the program is to end.
    bool FormCreate();

    // Handlers.
    bool FormCloseQuery();
    void Timer1Timer();
    void TrayIcon1Click();
    void popAutoCloseClick();
    void popAutoLaunchClick();
    void popCloseClick();
    void alAnchorClick(const QString &anchor);

    // Starts reading the data-update log's last line in the poll helper, without waiting:
    // the poll goes on when it has come (pollFinished). False when a read is already
    // under way.
    bool GetLastUpdateLine();
    // Makes the tray icon's menu of the items below (pop), once.
    void makeMenu();
    // Creates (Enable) or removes the shortcut that starts the notifier at log-on.
    void SetStartupShortcut(bool Enable);

    // The update stamp last announced (the stored one at start).
    QString FLastDateTime;
    // The folder of the notifier's executable, with a trailing separator: the client is
    // started from here.
    QString FAppPath;
    // The poll helper (pelorin-news-poll), found beside the notifier at creation.
    QString pollProgram;

    // How much of the log's end a poll reads: many lines, yet a constant cost however
    // long the log grows.
    static constexpr qint64 LogTailBytes = 4096;

    // The alert's text for a stamp's date part.
    static QString alertMessage(const QString &date);

    // Tests bring the polls and the deadline forward; the program itself always uses the
    // values above.
    static void setPollIntervalsForTesting(std::chrono::milliseconds first, std::chrono::milliseconds next);
    static void setPollDeadlineForTesting(std::chrono::milliseconds deadline);
    static void setPollRetryForTesting(std::chrono::milliseconds first, std::chrono::milliseconds gap);
    const RetrySchedule *pollRetry() const { return m_pollRetry; }

    // The form's parts, named as the form names them, as its handlers, the tests and the
    // screenshots reach them.
    struct Components
    {
        QSystemTrayIcon *TrayIcon1 = nullptr;
        QMenu *pop = nullptr; // made when first needed: makeMenu()
        QAction *popAutoClose = nullptr;
        QAction *popAutoLaunch = nullptr;
        QAction *N1 = nullptr;
        QAction *popClose = nullptr;
        QTimer *Timer1 = nullptr;
        QList<QPixmap> ImageList1;
        AlertWindow *al = nullptr;
        // The poll under way, if any: its helper process, which ends with it.
        PollProcess *pollProcess = nullptr;
    };
    const Components &components() const { return ui; }

signals:
    // The form has closed (its settings are written): the program may end.
    void formClosed();
    // A poll has ended; line is the last line it read ("" when it read none).
    void pollFinished(const QString &line);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Components ui;

    void startClient();
    void lastUpdateLineRead(const QString &line);
    void dropPoll();
    void pollSoon();

    // Validators of the log's last whole reply: an unchanged log then costs no body.
    QByteArray m_etag;
    QByteArray m_lastModified;
    // When the last poll started (ms since the epoch: a clock that runs on while the
    // machine sleeps), 0 before the first.
    qint64 m_lastPollStart = 0;
    RetrySchedule *m_pollRetry = nullptr;
    QTimer *m_pollSoon = nullptr; // a poll asked for within PollGap of the last
    std::unique_ptr<SystemEvents::NetworkState> m_network;
    std::unique_ptr<SystemEvents::WakeWatch> m_wakeWatch;
};
