#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The client's SVG pictures, each made once for a size and pixel density and kept: a
// button or a banner repaints from the kept pixmap instead of reading and drawing its
// SVG again. The pictures a window shows first come ready from the build for screens of
// one and two pixels per logical pixel; every other is drawn when first asked for.
namespace SvgPictures {

// The picture at `size` logical pixels for a screen of `devicePixelRatio`, just as
// painting the artwork on a widget of that size would draw it, in as many pixels as the
// widget covers: the kept one, the build's, or one drawn now. Null when the file is no
// picture.
QPixmap pixmap(const QString &file, const QSize &size, qreal devicePixelRatio, qreal opacity = 1.0);

// An icon of the artwork, sharp at every size and pixel density it is shown at: each is
// one of these pictures. Its disabled and selected looks are the style's, as for any icon.
QIcon icon(const QString &file);

// How many pictures this process has drawn from their SVG so far (the build's are not
// drawn), for the tests that keep the start's pictures among the build's.
int drawnCount();

} // namespace SvgPictures
