/*
 * Builds the shell of a modal dialog in two calls around the dialog's own layout. open() returns a
 * fixed-size client area. close() wraps that area in SkinFrame and fixes the dialog at the size
 * that results.
 */
#include "FormShell.h"

#include "InputGuard.h"
#include "SkinFrame.h"
#include "net/HttpClient.h"

#include <QDialog>
#include <QIcon>
#include <QLabel>

namespace FormShell {

QWidget *open(QDialog *dialog, const QString &objectName, const QString &title, QSize clientSize, HttpClient &http)
{
    dialog->setObjectName(objectName);
    http.setWaitGuard(&InputGuard::hold); // no input while a request waits
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto *client = new QWidget(dialog);
    client->setObjectName(QStringLiteral("clientArea"));
    client->setFixedSize(clientSize);
    return client;
}

QLabel *titleBanner(QWidget *client, const QString &picture, int height, const QString &name)
{
    auto *banner = new QLabel(client);
    const QSize size(client->width(), height);
    banner->setFixedSize(size);
    banner->setPixmap(QIcon(picture).pixmap(size));
    banner->setAccessibleName(name);
    return banner;
}

void close(QDialog *dialog, QWidget *client)
{
    SkinFrame::install(dialog, client, {});
    // The frame goes in first, so the size hint measured here includes it; fixing the size then
    // stops resizing.
    dialog->adjustSize();
    dialog->setFixedSize(dialog->sizeHint());
}

} // namespace FormShell
