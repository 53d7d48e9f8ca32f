#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The client's pictures as drawn from their SVG artwork, kept on disk between starts:
// reading a picture back is a file read, drawing it again a parse of its SVG and, for the
// pictures with words in them, the loading of a large Japanese font.
//
// A kept picture is named after the artwork, size and pixel density it was drawn for, and
// a digest of everything its pixels depend on: the SVG's bytes, the opacity and the Qt
// that drew it. Changed artwork, or a newer Qt, is drawn anew and replaces the old file.
// The pixels carry a checksum: a damaged file, or one of another size, is drawn anew, never
// shown. The folder and its files are the user's alone. Any thread may use a cache; it
// holds nothing but its folder.
class PictureCache
{
public:
    struct Drawing
    {
        QString file; // ":/assets/NAME.svg"
        QByteArray svg; // the file's bytes
        QSize size; // in logical pixels
        qreal ratio = 1.0; // the screen's pixel density
        qreal opacity = 1.0;
    };

    explicit PictureCache(QString folder);

    // Where the client keeps them: a folder of the user's cache. Asked for on the main
    // thread (it reads the application's name).
    static QString defaultFolder();

    // The kept picture (ARGB32, premultiplied, in device pixels, its density not set), or a
    // null image when none is kept for this drawing or the file is damaged.
    QImage find(const Drawing &drawing) const;

    // Keeps `image` for later starts and removes the picture's older drawings at this size
    // and density. False when it cannot be written; the first failure is logged, and the
    // picture is shown all the same.
    bool store(const Drawing &drawing, const QImage &image) const;

    // The file `drawing` is kept in (whether or not it exists).
    QString path(const Drawing &drawing) const;

    // The picture's size in device pixels, as it is drawn.
    static QSize pixelSize(const Drawing &drawing);

private:
    QString slot(const Drawing &drawing) const;

    QString m_folder;
};
