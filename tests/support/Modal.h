#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

// Answers the next modal dialog of type Dialog: waits for it to open, hands it to `use`,
// and closes it afterwards unless `use` already did. A failing check inside `use` then
// fails the test at once instead of leaving the dialog open until CTest's time-out; a
// dialog that never opens fails the test too. Call it before the code that opens the
// dialog, which blocks in the dialog's own loop.
template<typename Dialog> void withModal(QObject *context, std::function<void(Dialog *)> use, int timeoutMs = 10000)
{
    auto *watch = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(watch, &QTimer::timeout, context, [watch, clock, use, timeoutMs] {
        QPointer<Dialog> dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (clock->elapsed() > timeoutMs) {
                watch->deleteLater();
                watch->stop();
                QTest::qFail("the expected dialog did not open", __FILE__, __LINE__);
            }
            return;
        }
        watch->stop();
        watch->deleteLater();
        use(dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    watch->start(10);
}
