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

QImage PictureCache::find(const Drawing &drawing) const
{
    QFile file(path(drawing));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Header header {};
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header) || header.magic != Magic
        || header.width == 0 || header.height == 0 || header.width > MaxSide || header.height > MaxSide) {
        qCDebug(lcClient) << "a kept picture is damaged and is drawn anew:" << file.fileName();
        return {};
    }
    QImage image(int(header.width), int(header.height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const qsizetype bytes = image.sizeInBytes();
    if (file.size() != qint64(sizeof header) + bytes
        || file.read(reinterpret_cast<char *>(image.bits()), bytes) != bytes
        || checksum(image.constBits(), bytes) != header.checksum) {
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

    const QString target = path(drawing);
    Header header {};
    header.magic = Magic;
    header.width = quint32(pixels.width());
    header.height = quint32(pixels.height());
    header.checksum = checksum(pixels.constBits(), pixels.sizeInBytes());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)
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
