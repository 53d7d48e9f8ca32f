/*
 * Turns SVG resources into pixmaps for a logical size, a device pixel ratio and an opacity, and
 * keeps each result in a hash that lasts as long as the process. pixmap() first looks in that
 * hash, then takes the image the build made for ratio 1 or 2, and only then draws the SVG,
 * counting each drawing for drawnCount(). A failure is cached as a null pixmap, so a file that
 * cannot be read is warned about once. icon() wraps the same path in an icon engine, so QIcon gets
 * pixmaps at whatever size and scale it asks for.
 */
#include "SvgPictures.h"

#include "BuiltPicture.h"
#include "Logging.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QtMath>

namespace {

struct Key
{
    QString file;
    QSize size;
    qreal ratio;
    qreal opacity;

    // Equality compares the ratios fuzzily; qHash rounds the ratio to hundredths and the opacity
    // to 255 steps, so keys that compare equal get the same hash.
    bool operator==(const Key &other) const
    {
        return file == other.file && size == other.size && qFuzzyCompare(ratio, other.ratio)
            && qFuzzyCompare(opacity, other.opacity);
    }
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.file, key.size.width(), key.size.height(), qRound(key.ratio * 100),
                      qRound(key.opacity * 255));
}

int g_drawn = 0;

// The picture's size in device pixels: a fractional one is rounded up, its last row and
// column partly covered.
QSize pixelSize(const Key &key)
{
    // For example, 18×18 at a ratio of 1.25 gives 22.5, which rounds up to 23×23 pixels.
    return QSize(qCeil(key.size.width() * key.ratio), qCeil(key.size.height() * key.ratio));
}

// The build's rendering, for the densities it renders (see client/CMakeLists.txt).
QImage built(const Key &key)
{
    const bool single = qFuzzyCompare(key.ratio, 1.0);
    if (!single && !qFuzzyCompare(key.ratio, 2.0))
        return {};
    const int alpha = qRound(key.opacity * 255);
    QString name = QStringLiteral(":/pictures/%1-%2x%3@%4x")
                       .arg(QFileInfo(key.file).completeBaseName())
                       .arg(key.size.width())
                       .arg(key.size.height())
                       .arg(single ? 1 : 2);
    if (alpha != 255)
        name += QStringLiteral("-o%1").arg(alpha);
    QImage image = builtPicture(name + QStringLiteral(".argb"), pixelSize(key));
    // A null image sends pixmap() on to draw().
    if (!image.isNull())
        image.setDevicePixelRatio(key.ratio);
    return image;
}

QImage draw(const Key &key)
{
    QFile file(key.file);
    QByteArray svg;
    // A file that cannot be opened leaves the data empty, so the renderer is invalid and the
    // warning below is logged.
    if (file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        qCWarning(lcClient) << "picture could not be read:" << key.file;
        return {};
    }
    ++g_drawn;
    QImage image(pixelSize(key), QImage::Format_ARGB32_Premultiplied);
    // The new image's memory is not initialized, so it is cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(key.opacity);
    // At the screen's scale, as on the widget: a size of a fractional number of pixels
    // leaves its last row and column partly covered rather than stretched to fill them.
    painter.scale(key.ratio, key.ratio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(key.size)));
    painter.end();
    image.setDevicePixelRatio(key.ratio);
    return image;
}

// Draws an icon's pictures on demand, at the size and density asked for.
class PictureIconEngine : public QIconEngine
{
public:
    explicit PictureIconEngine(QString file)
        : m_file(std::move(file))
    {
    }

    QIconEngine *clone() const override { return new PictureIconEngine(m_file); }
    QString key() const override { return QStringLiteral("PelorinPicture"); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        if (size.isEmpty() || scale <= 0)
            return {};
        // QIcon gives the size in device pixels, so it is turned back into a logical one: 32×32 at
        // a scale of 2 gives 16×16.
        const QSize logical(qRound(size.width() / scale), qRound(size.height() / scale));
        QPixmap picture = SvgPictures::pixmap(m_file, logical, scale);
        // Normal and active pictures are returned as drawn; disabled and selected ones are
        // recoloured by the style.
        if (picture.isNull() || mode == QIcon::Normal || mode == QIcon::Active)
            return picture;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, picture, &option);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Painting on a device with no pixel ratio falls back to a scale of 1.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

private:
    QString m_file;
};

QHash<Key, QPixmap> &kept()
{
    // Created on first use and never emptied, so every pixmap it holds lasts until the program
    // exits.
    static QHash<Key, QPixmap> pixmaps;
    return pixmaps;
}

} // namespace

namespace SvgPictures {

QPixmap pixmap(const QString &file, const QSize &size, qreal devicePixelRatio, qreal opacity)
{
    const Key key {file, size, devicePixelRatio, opacity};
    const auto found = kept().constFind(key);
    if (found != kept().constEnd())
        return *found;
    QImage image = built(key);
    if (image.isNull())
        image = draw(key);
    QPixmap result = QPixmap::fromImage(std::move(image));
    kept().insert(key, result);
    return result;
}

QIcon icon(const QString &file)
{
    return QIcon(new PictureIconEngine(file));
}

int drawnCount()
{
    return g_drawn;
}

} // namespace SvgPictures
