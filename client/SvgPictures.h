#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// The client's SVG pictures, each drawn once for a size and pixel density and kept: a
// button or a banner repaints from the kept pixmap instead of reading and drawing its
// SVG again. The pictures a window shows first can be drawn ahead on a worker thread
// while the main thread starts the web engine.
namespace SvgPictures {

struct Request
{
    QString file; // ":/assets/NAME.svg"
    QSize size; // in logical pixels
    qreal opacity = 1.0; // each shape's, as when the artwork is painted straight on a widget
};

// Starts drawing these at the given pixel density on a worker thread and returns at once.
// A picture asked for while its drawing is under way waits for it, never draws it twice.
void prepare(const QList<Request> &requests, qreal devicePixelRatio);

// The picture drawn at `size` logical pixels for a screen of `devicePixelRatio`, just as
// painting the artwork on a widget of that size would draw it, in as many pixels as the
// widget covers: the kept one, the worker's, or one drawn now. Null when the file is no
// picture.
QPixmap pixmap(const QString &file, const QSize &size, qreal devicePixelRatio, qreal opacity = 1.0);

// An icon of the artwork, sharp at every size and pixel density it is shown at: each is
// one of these pictures (drawn ahead when it is among the start's, kept between starts).
// Its disabled and selected looks are the style's, as for any icon.
QIcon icon(const QString &file);

} // namespace SvgPictures
