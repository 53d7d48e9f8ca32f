/*
 * Drives the message helper's modal box from outside by polling. whenShown arms a timer before
 * MessageDialog::show blocks. The timer finds the active modal QMessageBox, hands it to a check,
 * then presses Return so that show returns. The tests check that server text reaches the
 * informative label unchanged, as plain text that opens no links, and that Return answers with the
 * default button for both Yes and No.
 */
#include "MessageDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// The real message helper, as the member meets it: what a server said is shown as the
// characters it sent, and Return takes the button the caller chose as the default.
class TestMessageDialog : public QObject
{
    Q_OBJECT

private slots:
    void serverTextIsPlainText();
    void returnTakesTheDefault_data();
    void returnTakesTheDefault();

private:
    // Calls `look` with the message once it shows, then answers it with Return.
    void whenShown(std::function<void(QMessageBox *)> look);
};

// Must be called before show: show runs its own event loop and returns only once the box is
// answered, so the timer's ticks run inside that loop.
void TestMessageDialog::whenShown(std::function<void(QMessageBox *)> look)
{
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [watch, look] {
        // A tick that comes before the box exists or is visible returns and leaves the 10 ms
        // polling running.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The timer is stopped before the key click so no later tick touches a closing box;
        // deletion is deferred because this runs inside the timer's own timeout.
        watch->deleteLater();
        watch->stop();
        // The check runs before Return is sent, so it sees the labels and default button as they
        // are shown.
        look(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    watch->start(10);
}

void TestMessageDialog::serverTextIsPlainText()
{
    const QString said = QStringLiteral("<b>登録済み</b><a href=\"http://127.0.0.1:1/\">こちら</a><img src=x>");
    QString shown;
    // Each starts as the failing value, so a box that was never inspected fails the comparisons.
    Qt::TextFormat format = Qt::AutoText;
    bool opensLinks = true;
    whenShown([&](QMessageBox *box) {
        // Qt's own object name for the informative label.
        auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(informative);
        shown = informative->text();
        format = informative->textFormat();
        opensLinks = informative->openExternalLinks();
    });
    // Blocks until the Return sent by whenShown answers the box.
    MessageDialog::show(nullptr, MessageDialog::Type::Error, said);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, said);
    QVERIFY(!opensLinks);
}

void TestMessageDialog::returnTakesTheDefault_data()
{
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("focused");
    QTest::newRow("yes") << int(MessageDialog::Result::Yes) << QStringLiteral("はい(&Y)");
    QTest::newRow("no, for what a server sent") << int(MessageDialog::Result::No) << QStringLiteral("いいえ(&N)");
}

void TestMessageDialog::returnTakesTheDefault()
{
    QFETCH(int, defaultButton);
    QFETCH(QString, focused);
    QString defaultText;
    // With no default button the text stays empty and the comparison below fails.
    whenShown([&](QMessageBox *box) { defaultText = box->defaultButton() ? box->defaultButton()->text() : QString(); });
    const auto answer = MessageDialog::show(nullptr, MessageDialog::Type::Confirmation, QStringLiteral("開きますか？"),
                                            MessageDialog::Buttons::YesNo, MessageDialog::Result(defaultButton));
    QCOMPARE(defaultText, focused);
    // Return takes the default, so the answer must equal the chosen default result.
    QCOMPARE(int(answer), defaultButton);
}

QTEST_MAIN(TestMessageDialog)
#include "TestMessageDialog.moc"
