#pragma once

#include <QObject>

class OrderlyClose;
class QWidget;

// At the session's end, or on a stop signal, nobody is there to answer a dialog: once the
// program is asked to close, every modal dialog open then, and every one that opens
// afterwards, is closed as cancelled, so that the code that opened it goes on, the
// settings are written and the program ends. A message as if its default button was
// pressed; the wizard, the account dialogs, the save and print dialogs as if cancelled.
class ModalCloser : public QObject
{
    Q_OBJECT

public:
    explicit ModalCloser(OrderlyClose *orderlyClose, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeOpenDialogs();
    static void cancel(QWidget *dialog);
};
