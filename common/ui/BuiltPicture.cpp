/*
 * Wraps a resource's raw bytes as a premultiplied ARGB image of the given size. A missing,
 * compressed or wrongly sized resource gives a null image, and the bytes are copied only when they
 * are misaligned.
 */
#include "BuiltPicture.h"

#include "Logging.h"

#include <QResource>

QImage builtPicture(const QString &resource, const QSize &pixels)
{
    const QResource stored(resource);
    if (!stored.isValid() || pixels.isEmpty())
        return {};
    // Four bytes a pixel, so a 3×2 picture must be stored as 3×4×2 = 24 bytes exactly.
    const qint64 rowBytes = qint64(pixels.width()) * 4;
    if (stored.compressionAlgorithm() != QResource::NoCompression || stored.size() != rowBytes * pixels.height()) {
        qCWarning(lcPlatform) << "picture not stored as the build renders it; it is drawn instead:" << resource;
        return {};
    }
    const QImage image(stored.data(), pixels.width(), pixels.height(), qsizetype(rowBytes),
                       QImage::Format_ARGB32_Premultiplied);
    // Pixels a 32-bit read may not take where they stand are copied once.
    if (quintptr(stored.data()) % alignof(quint32) != 0)
        return image.copy();
    return image;
}
