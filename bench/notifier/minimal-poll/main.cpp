// The yardstick of the notifier's memory after a poll and an alert: a Qt program that shows
// an icon in the notification area and, after the given number of seconds, does the same
// work once in the plainest way: one HTTP GET of the given address through Qt Network, then
// one label with the notifier's alert message (the same markup and Japanese text) shown for
// ten seconds and hidden again.
//
//   minimal-poll SECONDS URL
#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 3) {
        qWarning("usage: minimal-poll SECONDS URL");
        return 2;
    }
    const int seconds = QByteArray(argv[1]).toInt();
    const QUrl url(QString::fromLocal8Bit(argv[2]));

    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::darkGreen);
    painter.drawEllipse(2, 2, 28, 28);
    painter.end();
    QSystemTrayIcon icon {QIcon(pixmap)};
    icon.show();

    QNetworkAccessManager network;
    QLabel label;
    QTimer::singleShot(seconds * 1000, [&] {
        QNetworkReply *reply = network.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            const QByteArray log = reply->readAll();
            reply->deleteLater();
            const QByteArray last = log.trimmed().split('\n').last().trimmed();
            // The alert's own message, markup and ideographic spaces included.
            label.setText(QStringLiteral("<b>\u3000FalvanePelorin</b><br><br>\u3000%1 最新のデータに更新されました。"
                                         "<br><br>\u3000<a href=\"#\">FalvanePelorinクエンベルキットを起動</a>")
                              .arg(QString::fromLatin1(last.left(10))));
            label.show();
            QTimer::singleShot(10000, &label, &QLabel::hide);
        });
    });
    return app.exec();
}
