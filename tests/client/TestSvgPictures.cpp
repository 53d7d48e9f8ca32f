#include "ClientTestCase.h"
#include "SplashScreen.h"
#include "SvgPictures.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

// The pictures the window, its frame and the splash show first come ready from the build,
// for screens of one and two pixels per logical pixel, and look exactly as the artwork
// painted on the widget would.
class TestSvgPictures : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase() { startRun(); }
    void init() { startTest(); }
    void cleanup() { endTest(); }

    void startDrawsNoPicture();
    void builtPictureIsTheArtworkAsPainted_data();
    void builtPictureIsTheArtworkAsPainted();
    void otherDensityIsDrawn();
};

// Making the window and showing the splash draw nothing from SVG: every picture they show
// at once is among the build's (a size changed in the window and not in the build shows
// here).
void TestSvgPictures::startDrawsNoPicture()
{
    QCOMPARE(qApp->devicePixelRatio(), 1.0);
    const int before = SvgPictures::drawnCount();
    TfrmPelorin::applicationIcon();
    TfrmPelorin &window = openMainWindow();
    SplashScreen splash(&window);
    splash.showSplash();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(SvgPictures::drawnCount(), before);
}

void TestSvgPictures::builtPictureIsTheArtworkAsPainted_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<qreal>("opacity");
    static const QRegularExpression name(QStringLiteral(R"(^(.+)-(\d+)x(\d+)@([12])x(?:-o(\d+))?\.argb$)"));
    const QStringList built = QDir(QStringLiteral(":/pictures")).entryList(QDir::Files);
    QVERIFY(!built.isEmpty());
    for (const QString &entry : built) {
        const QRegularExpressionMatch match = name.match(entry);
        QVERIFY2(match.hasMatch(), qPrintable(entry));
        const qreal opacity = match.captured(5).isEmpty() ? 1.0 : match.captured(5).toInt() / 255.0;
        QTest::newRow(qPrintable(entry)) << QStringLiteral(":/assets/%1.svg").arg(match.captured(1))
                                         << QSize(match.captured(2).toInt(), match.captured(3).toInt())
                                         << qreal(match.captured(4).toInt()) << opacity;
    }
}

// Each built picture against the artwork painted straight on a widget of its size at its
// density and opacity: the same pixels, give or take rounding.
void TestSvgPictures::builtPictureIsTheArtworkAsPainted()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    QFETCH(qreal, opacity);

    const int before = SvgPictures::drawnCount();
    const QImage built = SvgPictures::pixmap(file, size, ratio, opacity)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(SvgPictures::drawnCount(), before);
    QCOMPARE(built.size(), size * ratio);
    QCOMPARE(built.devicePixelRatio(), ratio);

    QSvgRenderer renderer(file);
    QVERIFY(renderer.isValid());
    QImage painted(size * ratio, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    QPainter painter(&painted);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.scale(ratio, ratio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();

    int largest = 0;
    for (int y = 0; y < painted.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(built.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
        for (int x = 0; x < painted.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
        }
    }
    QVERIFY2(largest <= 2, qPrintable(QStringLiteral("a channel differs by %1").arg(largest)));
}

// A density the build has not rendered is drawn, at as many pixels as the widget covers.
void TestSvgPictures::otherDensityIsDrawn()
{
    const int before = SvgPictures::drawnCount();
    const QPixmap drawn = SvgPictures::pixmap(QStringLiteral(":/assets/banner-left.svg"), QSize(400, 64), 1.5);
    QCOMPARE(SvgPictures::drawnCount(), before + 1);
    QCOMPARE(drawn.size(), QSize(600, 96));
    QCOMPARE(drawn.devicePixelRatio(), 1.5);
    // Kept: asked again, nothing is drawn.
    SvgPictures::pixmap(QStringLiteral(":/assets/banner-left.svg"), QSize(400, 64), 1.5);
    QCOMPARE(SvgPictures::drawnCount(), before + 1);
}

QTEST_MAIN(TestSvgPictures)
#include "TestSvgPictures.moc"
