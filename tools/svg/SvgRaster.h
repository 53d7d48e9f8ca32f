#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QSvgRenderer;

// The one way the build and its tools turn the SVG artwork into pixels: with QtSvg, the
// renderer the programs themselves draw with, so a picture made here looks the same as the
// one a window draws.
namespace SvgRaster {

// The whole drawing scaled to exactly `size` pixels, anti-aliased, on a transparent
// background, in premultiplied ARGB; each shape at `opacity`, as when the artwork is
// painted straight on a widget at that opacity.
QImage render(QSvgRenderer &renderer, const QSize &size, qreal opacity = 1.0);

// Writes `image` to `path`, the kind chosen by the name's ending: ".argb", the rows of
// premultiplied 32-bit pixels in the machine's byte order and nothing else (what the
// notifier loads without any image decoder); ".png", straight alpha (what icon themes and
// people looking at the pictures want). False when the ending is neither or writing failed.
bool save(const QImage &image, const QString &path);

} // namespace SvgRaster
