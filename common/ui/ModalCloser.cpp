#include "ModalCloser.h"

#include "Logging.h"
#include "platform/OrderlyClose.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {

bool isOpenModal(const QWidget *widget)
{
    return widget->isWindow() && widget->isVisible() && widget->isModal();
}

} // namespace

ModalCloser::ModalCloser(OrderlyClose *orderlyClose, QObject *parent)
    : QObject(parent)
{
    connect(orderlyClose, &OrderlyClose::closeRequested, this, [this] {
        // From now on a dialog that opens is closed as it shows (one a closing step opens
        // before it sees the request, or a dialog that had not shown yet).
        qApp->installEventFilter(this);
        closeOpenDialogs();
    });
}

bool ModalCloser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (isOpenModal(widget)) {
            // Once its own loop runs: a dialog closed inside its show would open that loop
            // after it was closed, and wait in it.
            QMetaObject::invokeMethod(
                this,
                [dialog = QPointer<QWidget>(widget)] {
                    if (dialog && isOpenModal(dialog))
                        cancel(dialog);
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalCloser::closeOpenDialogs()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // Innermost first: a message over the wizard returns to the wizard's code before the
    // wizard itself returns.
    QList<QPointer<QWidget>> open;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (isOpenModal(widget))
            open.prepend(widget);
    }
    if (QWidget *active = QApplication::activeModalWidget()) {
        open.removeAll(active);
        open.prepend(active);
    }
    for (const QPointer<QWidget> &dialog : std::as_const(open)) {
        if (dialog && isOpenModal(dialog))
            cancel(dialog);
    }
}

void ModalCloser::cancel(QWidget *dialog)
{
    qCDebug(lcPlatform).noquote() << "Closed as cancelled, the program is closing:" << dialog->metaObject()->className()
                                  << dialog->objectName();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        if (QPushButton *byDefault = box->defaultButton()) {
            byDefault->click();
            return;
        }
    }
    if (auto *modal = qobject_cast<QDialog *>(dialog)) {
        modal->reject();
        return;
    }
    dialog->close();
}
