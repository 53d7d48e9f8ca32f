#pragma once

#include <QSize>
#include <QString>

class HttpClient;
class QDialog;
class QLabel;
class QWidget;

// The skeleton the client's dialogs share: a modal dialog, titled, whose requests keep the
// member's input out while they wait, around a client area of the size it was designed
// at, in the product's frame; a banner picture across the top where the dialog has one.
// The dialog lays its own parts out in the client area between open() and close().
namespace FormShell {

// Names and titles `dialog`, makes it modal, gives `http`'s waits the input guard, and
// returns its client area, fixed at `clientSize`.
QWidget *open(QDialog *dialog, const QString &objectName, const QString &title, QSize clientSize, HttpClient &http);

// The banner across the client area's top: `picture` (":/assets/NAME.svg") the client
// area's width wide and `height` high, read out as `name`. The caller places it.
QLabel *titleBanner(QWidget *client, const QString &picture, int height, const QString &name);

// Puts the client area in the product's frame and fixes the dialog at its size.
void close(QDialog *dialog, QWidget *client);

} // namespace FormShell
