#include "SvgPictures.h"

#include "Logging.h"
#include "PictureCache.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QThread>
#include <QWaitCondition>

namespace {

struct Key
{
    QString file;
    QSize size;
    qreal ratio;
    qreal opacity;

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

// Where the pictures are kept between starts; read on the main thread, before any worker.
const PictureCache &cache()
{
    static const PictureCache instance(PictureCache::defaultFolder());
    return instance;
}

// Drawn into an image, which any thread may paint; pixmaps belong to the main thread.
// A picture kept from an earlier start is read back instead of drawn.
QImage draw(const Key &key, const PictureCache &cache)
{
    QFile file(key.file);
    PictureCache::Drawing drawing {key.file, {}, key.size, key.ratio, key.opacity};
    if (file.open(QIODevice::ReadOnly))
        drawing.svg = file.readAll();
    if (QImage kept = drawing.svg.isEmpty() ? QImage() : cache.find(drawing); !kept.isNull()) {
        kept.setDevicePixelRatio(key.ratio);
        return kept;
    }
    QSvgRenderer renderer(drawing.svg);
    if (!renderer.isValid()) {
        qCWarning(lcClient) << "picture could not be read:" << key.file;
        return {};
    }
    QImage image(PictureCache::pixelSize(drawing), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(key.opacity);
    // At the screen's scale, as on the widget: a size of a fractional number of pixels
    // leaves its last row and column partly covered rather than stretched to fill them.
    painter.scale(key.ratio, key.ratio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(key.size)));
    painter.end();
    cache.store(drawing, image);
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
        const QSize logical(qRound(size.width() / scale), qRound(size.height() / scale));
        QPixmap picture = SvgPictures::pixmap(m_file, logical, scale);
        if (picture.isNull() || mode == QIcon::Normal || mode == QIcon::Active)
            return picture;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, picture, &option);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

private:
    QString m_file;
};

// What the worker hands over, under a lock.
struct Handover
{
    QMutex mutex;
    QWaitCondition drawn;
    QSet<Key> pending;
    QHash<Key, QImage> images;
};

Handover &handover()
{
    static Handover instance;
    return instance;
}

QHash<Key, QPixmap> &kept()
{
    static QHash<Key, QPixmap> pixmaps;
    return pixmaps;
}

// The workers, of the main thread's making. One still drawing when the program ends
// early (stopped during its start) is waited for before the application object goes,
// as its painter and fonts need it.
QList<QPointer<QThread>> &workers()
{
    static QList<QPointer<QThread>> list;
    return list;
}

void waitForWorkers()
{
    for (const QPointer<QThread> &worker : std::as_const(workers())) {
        if (worker)
            worker->wait();
    }
}

} // namespace

namespace SvgPictures {

void prepare(const QList<Request> &requests, qreal devicePixelRatio)
{
    QList<Key> keys;
    {
        Handover &shared = handover();
        const QMutexLocker lock(&shared.mutex);
        for (const Request &request : requests) {
            const Key key {request.file, request.size, devicePixelRatio, request.opacity};
            if (kept().contains(key) || shared.pending.contains(key) || shared.images.contains(key))
                continue;
            shared.pending.insert(key);
            keys.append(key);
        }
    }
    if (keys.isEmpty())
        return;
    // A thread of its own that ends once they are drawn: the fonts a picture's text
    // loaded (a bold face of a large Japanese font) are held per thread, and go with it.
    QThread *worker = QThread::create([keys, &keptBefore = cache()] {
        Handover &shared = handover();
        for (const Key &key : keys) {
            QImage image = draw(key, keptBefore);
            const QMutexLocker lock(&shared.mutex);
            shared.images.insert(key, std::move(image));
            shared.pending.remove(key);
            shared.drawn.wakeAll();
        }
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    static const bool waitedForAtExit = (qAddPostRoutine(waitForWorkers), true);
    Q_UNUSED(waitedForAtExit);
    workers().removeAll(nullptr);
    workers().append(worker);
    worker->start();
}

QPixmap pixmap(const QString &file, const QSize &size, qreal devicePixelRatio, qreal opacity)
{
    const Key key {file, size, devicePixelRatio, opacity};
    const auto found = kept().constFind(key);
    if (found != kept().constEnd())
        return *found;
    QImage image;
    bool ahead = false;
    {
        Handover &shared = handover();
        QMutexLocker lock(&shared.mutex);
        while (shared.pending.contains(key))
            shared.drawn.wait(&shared.mutex);
        const auto it = shared.images.find(key);
        if (it != shared.images.end()) {
            image = std::move(*it);
            shared.images.erase(it);
            ahead = true;
        }
    }
    if (!ahead)
        image = draw(key, cache());
    QPixmap result = QPixmap::fromImage(std::move(image));
    kept().insert(key, result);
    return result;
}

QIcon icon(const QString &file)
{
    return QIcon(new PictureIconEngine(file));
}

} // namespace SvgPictures
