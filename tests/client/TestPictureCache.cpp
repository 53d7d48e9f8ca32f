#include "PictureCache.h"
#include "SvgPictures.h"
#include "UserSandbox.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <memory>
#include <sys/stat.h>

// The pictures kept between starts: what comes back is exactly what was drawn, and a
// picture of other artwork, size, density or opacity, or a damaged file, never does.
class TestPictureCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void keptPictureComesBackExactly();
    void otherDrawingMisses_data();
    void otherDrawingMisses();
    void damagedFileIsDrawnAnew_data();
    void damagedFileIsDrawnAnew();
    void onlyAPictureOfItsSizeIsRead_data();
    void onlyAPictureOfItsSizeIsRead();
    void keptPicturesArePrivate();
    void newerDrawingReplacesTheOlder();
    void folderThatCannotBeWritten();
    void picturesKeepWhatTheyDrawAndReadItBack();
    void iconIsDrawnForTheDensityAskedFor_data();
    void iconIsDrawnForTheDensityAskedFor();

private:
    PictureCache::Drawing drawing(const QByteArray &svg = Svg) const;
    static QImage picture(QSize pixels);

    static const QByteArray Svg;
    std::unique_ptr<UserSandbox> m_sandbox;
    std::unique_ptr<QTemporaryDir> m_dir;
};

const QByteArray TestPictureCache::Svg
    = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><circle cx="5" cy="5" r="4" fill="#1a5a30"/></svg>)";

void TestPictureCache::initTestCase()
{
    // Before any picture is drawn: the client's own cache folder is the sandbox's.
    m_sandbox = std::make_unique<UserSandbox>();
}

void TestPictureCache::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

PictureCache::Drawing TestPictureCache::drawing(const QByteArray &svg) const
{
    return {QStringLiteral(":/assets/round.svg"), svg, QSize(40, 30), 1.5, 0.9};
}

// Antialiased edges and half-covered pixels: the values a lossy round trip would change.
QImage TestPictureCache::picture(QSize pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.7);
    painter.setBrush(QColor(0xc9, 0xa2, 0x27, 200));
    painter.drawEllipse(QRectF(1.3, 0.7, pixels.width() - 2.6, pixels.height() - 1.9));
    return image;
}

void TestPictureCache::keptPictureComesBackExactly()
{
    const PictureCache cache(m_dir->path());
    QVERIFY(cache.find(drawing()).isNull());
    const QImage drawn = picture(QSize(60, 45));
    QVERIFY(cache.store(drawing(), drawn));
    QVERIFY(QFile::exists(cache.path(drawing())));
    const QImage kept = cache.find(drawing());
    QCOMPARE(kept.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(kept, drawn);
    // Another cache on the same folder (the next start) reads the same.
    QCOMPARE(PictureCache(m_dir->path()).find(drawing()), drawn);
}

void TestPictureCache::otherDrawingMisses_data()
{
    QTest::addColumn<QByteArray>("svg");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<qreal>("opacity");
    QTest::newRow("changed artwork") << QByteArray(Svg).replace("1a5a30", "c9a227") << QSize(40, 30) << 1.5 << 0.9;
    QTest::newRow("another size") << Svg << QSize(41, 30) << 1.5 << 0.9;
    QTest::newRow("another density") << Svg << QSize(40, 30) << 2.0 << 0.9;
    QTest::newRow("another opacity") << Svg << QSize(40, 30) << 1.5 << 1.0;
}

void TestPictureCache::otherDrawingMisses()
{
    QFETCH(QByteArray, svg);
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    QFETCH(qreal, opacity);
    const PictureCache cache(m_dir->path());
    QVERIFY(cache.store(drawing(), picture(QSize(60, 45))));
    const PictureCache::Drawing other {drawing().file, svg, size, ratio, opacity};
    QVERIFY(cache.find(other).isNull());
}

void TestPictureCache::damagedFileIsDrawnAnew_data()
{
    QTest::addColumn<int>("at"); // where a byte is changed; -1 cuts the file short, -2 empties it
    QTest::newRow("cut short") << -1;
    QTest::newRow("empty") << -2;
    QTest::newRow("its mark") << 0;
    QTest::newRow("its width") << 4;
    QTest::newRow("its checksum") << 16;
    QTest::newRow("a pixel") << 24 + 4 * 60 * 20 + 7;
}

void TestPictureCache::damagedFileIsDrawnAnew()
{
    QFETCH(int, at);
    const PictureCache cache(m_dir->path());
    const QImage drawn = picture(QSize(60, 45));
    QVERIFY(cache.store(drawing(), drawn));
    QFile file(cache.path(drawing()));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 24 + 60 * 45 * 4);
    if (at == -1)
        bytes.chop(100);
    else if (at == -2)
        bytes.clear();
    else
        bytes[at] = char(bytes[at] ^ 0x10);
    QVERIFY(file.resize(0));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    QVERIFY(cache.find(drawing()).isNull());
    // Drawn anew and kept again, it comes back.
    QVERIFY(cache.store(drawing(), drawn));
    QCOMPARE(cache.find(drawing()), drawn);
}

void TestPictureCache::onlyAPictureOfItsSizeIsRead_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("a pipe") << QStringLiteral("pipe");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("a link to a kept picture") << QStringLiteral("link");
    QTest::newRow("a whole picture of another size") << QStringLiteral("other size");
}

// What stands at a picture's place is read only when it is a file holding a picture of the
// drawing's own size. A pipe there must not hold the start up waiting for a writer.
void TestPictureCache::onlyAPictureOfItsSizeIsRead()
{
    QFETCH(QString, planted);
    const PictureCache cache(m_dir->path());
    const QString place = cache.path(drawing());
    const QByteArray encoded = QFile::encodeName(place);
    if (planted == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    } else if (planted == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(place));
    } else if (planted == QLatin1String("link")) {
        const PictureCache elsewhere(m_dir->filePath(QStringLiteral("elsewhere")));
        QVERIFY(elsewhere.store(drawing(), picture(QSize(60, 45))));
        QVERIFY(QFile::link(elsewhere.path(drawing()), place));
    } else {
        // Whole and with a right checksum, but drawn for a 30 × 23 slot, not this 60 × 45 one.
        QVERIFY(cache.store(drawing(), picture(QSize(30, 23))));
    }

    auto found = std::async(std::launch::async, [&cache, this] { return cache.find(drawing()); });
    if (found.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the read go before failing, or the test would hang on the pipe.
        QFile writer(place);
        if (writer.open(QIODevice::WriteOnly))
            writer.close();
        found.wait();
        QFAIL("the picture's place was read and waited on");
    }
    QVERIFY(found.get().isNull());
}

void TestPictureCache::keptPicturesArePrivate()
{
    const mode_t savedMask = ::umask(022); // the usual mask leaves new files readable by all
    auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    const QString folder = m_dir->filePath(QStringLiteral("pictures"));
    const PictureCache cache(folder);
    QVERIFY(cache.store(drawing(), picture(QSize(60, 45))));
    const QString file = cache.path(drawing());
    struct stat status
    {
    };
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), 0700);
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), 0600);

    // A folder an earlier version left open to others is closed at the next picture kept.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    PictureCache::Drawing other = drawing();
    other.size = QSize(20, 15);
    QVERIFY(cache.store(other, picture(QSize(30, 23))));
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), 0700);
}

// One file per picture, size and density: changed artwork's drawing takes the place of
// the old one; the picture's other sizes stay.
void TestPictureCache::newerDrawingReplacesTheOlder()
{
    const PictureCache cache(m_dir->path());
    PictureCache::Drawing otherSize = drawing();
    otherSize.size = QSize(20, 15);
    QVERIFY(cache.store(otherSize, picture(QSize(30, 23))));
    QVERIFY(cache.store(drawing(), picture(QSize(60, 45))));
    const PictureCache::Drawing changed = drawing(QByteArray(Svg).replace("r=\"4\"", "r=\"3\""));
    QVERIFY(cache.store(changed, picture(QSize(60, 45))));

    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    QVERIFY(!QFile::exists(cache.path(drawing())));
    QVERIFY(QFile::exists(cache.path(changed)));
    QVERIFY(QFile::exists(cache.path(otherSize)));
}

// Nothing can be kept (a file stands where the folder would be): the failure is logged,
// the picture is drawn every time, nothing breaks.
void TestPictureCache::folderThatCannotBeWritten()
{
    const QString blocker = m_dir->filePath(QStringLiteral("cache"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const PictureCache cache(blocker + QStringLiteral("/pictures"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^pictures cannot be kept for later starts")));
    QVERIFY(!cache.store(drawing(), picture(QSize(60, 45))));
    QVERIFY(cache.find(drawing()).isNull());
}

// The client's pictures go through the cache: a picture drawn is kept, and a kept one is
// what the client shows, not a new drawing.
void TestPictureCache::picturesKeepWhatTheyDrawAndReadItBack()
{
    const QString file = QStringLiteral(":/assets/btn-home.svg");
    QFile svg(file);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray bytes = svg.readAll();
    const PictureCache cache(PictureCache::defaultFolder());

    const QPixmap drawn = SvgPictures::pixmap(file, QSize(92, 44), 1.0);
    QVERIFY(!drawn.isNull());
    const QImage kept = cache.find({file, bytes, QSize(92, 44), 1.0, 1.0});
    QVERIFY(!kept.isNull());
    QCOMPARE(kept, drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));

    // A size not drawn yet in this run, kept (as by an earlier start) with other pixels:
    // those are what comes back.
    QImage planted(QSize(93, 45), QImage::Format_ARGB32_Premultiplied);
    planted.fill(QColor(0xe8, 0xc9, 0x5a));
    QVERIFY(cache.store({file, bytes, QSize(93, 45), 1.0, 1.0}, planted));
    const QPixmap shown = SvgPictures::pixmap(file, QSize(93, 45), 1.0);
    QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), planted);
}

void TestPictureCache::iconIsDrawnForTheDensityAskedFor_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("1") << 1.0 << QSize(16, 16);
    QTest::newRow("1.5") << 1.5 << QSize(24, 24);
    QTest::newRow("2") << 2.0 << QSize(32, 32);
}

// An icon of the artwork is drawn for the density it is shown at, never scaled from
// another, and is the same picture the client draws at that size; disabled, it looks so.
void TestPictureCache::iconIsDrawnForTheDensityAskedFor()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    const QString file = QStringLiteral(":/assets/menu-help.svg");
    const QIcon icon = SvgPictures::icon(file);
    const QPixmap normal = icon.pixmap(QSize(16, 16), ratio);
    QCOMPARE(normal.size(), pixels);
    QCOMPARE(normal.devicePixelRatio(), ratio);
    QCOMPARE(normal.toImage(), SvgPictures::pixmap(file, QSize(16, 16), ratio).toImage());
    const QPixmap disabled = icon.pixmap(QSize(16, 16), ratio, QIcon::Disabled);
    QCOMPARE(disabled.size(), pixels);
    QVERIFY(disabled.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
            != normal.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

QTEST_MAIN(TestPictureCache)
#include "TestPictureCache.moc"
