#include "PictureCache.h"

#include "Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtGlobal>
#include <QtMath>

#include <atomic>
#include <cstring>

namespace {

// What a kept file begins with. It is written in the machine's own byte order, as the
// pixels are: a file from another kind of machine does not match and is drawn anew.
struct Header
{
    quint32 magic;
    quint32 width;
    quint32 height;
    quint32 reserved;
    quint64 checksum;
};
constexpr quint32 Magic = 0x50504331; // "PPC1"; a new layout takes a new one
constexpr int MaxSide = 16384; // no picture of ours is larger; a larger header is damage

quint64 checksum(const uchar *pixels, qsizetype bytes)
{
    return quint64(qHashBits(pixels, size_t(bytes), 0));
}

} // namespace

PictureCache::PictureCache(QString folder)
    : m_folder(std::move(folder))
{
}

QString PictureCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures");
}

QString PictureCache::slot(const Drawing &drawing) const
{
    return QStringLiteral("%1-%2x%3-r%4-o%5")
        .arg(QFileInfo(drawing.file).completeBaseName())
        .arg(drawing.size.width())
        .arg(drawing.size.height())
        .arg(qRound(drawing.ratio * 100))
        .arg(qRound(drawing.opacity * 255));
}

QString PictureCache::path(const Drawing &drawing) const
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    digest.addData(drawing.svg);
    // Drawn by another Qt, the same artwork may come out otherwise.
    digest.addData(QByteArrayView(qVersion()));
    const QByteArray drawn = QByteArray::number(drawing.size.width()) + 'x' + QByteArray::number(drawing.size.height())
        + '@' + QByteArray::number(drawing.ratio, 'g', 17) + '/' + QByteArray::number(drawing.opacity, 'g', 17);
    digest.addData(drawn);
    return m_folder + QLatin1Char('/') + slot(drawing) + QLatin1Char('-')
        + QString::fromLatin1(digest.result().toHex().left(20)) + QStringLiteral(".pic");
}

QSize PictureCache::pixelSize(const Drawing &drawing)
{
    return QSize(qCeil(drawing.size.width() * drawing.ratio), qCeil(drawing.size.height() * drawing.ratio));
}

QImage PictureCache::find(const Drawing &drawing) const
{
    const QFileInfo info(path(drawing));
    if (!info.exists())
        return {};
    // Only a file of ours is read: a pipe or a device in its place would hold the start up
    // for as long as nobody writes to it, and a link may lead anywhere.
    if (!info.isFile() || info.isSymLink()) {
        qCDebug(lcClient) << "a kept picture is not a file and is drawn anew:" << info.filePath();
        return {};
    }
    // The file must hold exactly the picture of the drawing's size, which is checked before
    // anything is taken for its pixels: a header that claims another size is damage.
    const QSize pixels = pixelSize(drawing);
    const qint64 pixelBytes = qint64(pixels.width()) * pixels.height() * 4;
    if (pixels.isEmpty() || pixels.width() > MaxSide || pixels.height() > MaxSide
        || info.size() != qint64(sizeof(Header)) + pixelBytes) {
        qCDebug(lcClient) << "a kept picture is damaged and is drawn anew:" << info.filePath();
        return {};
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Header header {};
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header) || header.magic != Magic
        || header.width != quint32(pixels.width()) || header.height != quint32(pixels.height())) {
        qCDebug(lcClient) << "a kept picture is damaged and is drawn anew:" << file.fileName();
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.sizeInBytes() != pixelBytes)
        return {};
    if (file.read(reinterpret_cast<char *>(image.bits()), pixelBytes) != pixelBytes
        || checksum(image.constBits(), pixelBytes) != header.checksum) {
        qCDebug(lcClient) << "a kept picture is damaged and is drawn anew:" << file.fileName();
        return {};
    }
    return image;
}

bool PictureCache::store(const Drawing &drawing, const QImage &image) const
{
    static std::atomic_bool failureLogged {false};
    const auto failed = [](const QString &what, const QString &why) {
        if (!failureLogged.exchange(true))
            qCWarning(lcClient) << "pictures cannot be kept for later starts:" << what << why;
        return false;
    };
    if (image.isNull())
        return false;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!QDir().mkpath(m_folder))
        return failed(m_folder, QStringLiteral("the folder cannot be made"));
    // What the member's pages and artwork look like is nobody else's business.
    if (!QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return failed(m_folder, QStringLiteral("the folder cannot be made private"));

    const QString target = path(drawing);
    Header header {};
    header.magic = Magic;
    header.width = quint32(pixels.width());
    header.height = quint32(pixels.height());
    header.checksum = checksum(pixels.constBits(), pixels.sizeInBytes());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(reinterpret_cast<const char *>(&header), sizeof header) != qint64(sizeof header)
        || file.write(reinterpret_cast<const char *>(pixels.constBits()), pixels.sizeInBytes()) != pixels.sizeInBytes()
        || !file.commit())
        return failed(target, file.errorString());

    // One drawing per picture, size and density: the one this replaces goes.
    QDir folder(m_folder);
    const QString kept = QFileInfo(target).fileName();
    for (const QString &older : folder.entryList({slot(drawing) + QStringLiteral("-*.pic")}, QDir::Files)) {
        if (older != kept)
            folder.remove(older);
    }
    return true;
}
