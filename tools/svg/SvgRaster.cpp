/*
 * Renders an SVG into a transparent premultiplied image. Writes an image either as PNG or as a raw
 * ARGB dump with no header, chosen by the file's suffix.
 */
#include "SvgRaster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace SvgRaster {

QImage render(QSvgRenderer &renderer, const QSize &size, qreal opacity)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    // The target rectangle covers the whole image, so the drawing is scaled to fill `size`.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

bool save(const QImage &image, const QString &path)
{
    // A null image, or a destination folder that cannot be created, fails before anything is
    // written. The suffix test is case-sensitive, so ".PNG" falls through to false.
    if (image.isNull() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (path.endsWith(QLatin1String(".png")))
        return image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
    if (path.endsWith(QLatin1String(".argb"))) {
        const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        // Row by row: a QImage may pad its rows, the file has none.
        const qint64 rowBytes = qint64(pixels.width()) * 4;
        for (int y = 0; y < pixels.height(); ++y) {
            if (out.write(reinterpret_cast<const char *>(pixels.constScanLine(y)), rowBytes) != rowBytes)
                return false;
        }
        return true;
    }
    return false;
}

} // namespace SvgRaster
