#include "AlertLinkText.h"
#include "AlertWindow.h"
#include "ClientTestCase.h"
#include "ImageButton.h"
#include "Pictures.h"
#include "SkinFrame.h"
#include "SplashScreen.h"
#include "UserSandbox.h"
#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"
#include "uniChangePass.h"
#include "uniOption.h"
#include "uniPelorin.h"
#include "uniPelorinNews.h"
#include "uniStart.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>
#include <QtMath>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Both programs on a screen that scales (QT_SCALE_FACTOR, set by CTest: 1.5 on a
// 1920 x 1080 screen, 2 on a 2560 x 1440 one, both 1280 x 720 to the programs): every
// window fits the screen it opens on, the pictures are the artwork drawn for the screen's
// pixels rather than small bitmaps blown up, and the alert's text is whole.
class TestScale : public ClientTestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowsFitTheScreen_data();
    void windowsFitTheScreen();
    void picturesAreDrawnForTheScreen_data();
    void picturesAreDrawnForTheScreen();
    void alertTextIsWhole();

private:
public:
    TfrmPelorin *mainWindow();
    // Freed after the test function, before the main window, the last made first.
    template<typename T> T *own(T *object)
    {
        m_made.emplace_back(object);
        return object;
    }

private:
    std::vector<std::unique_ptr<QObject>> m_made;
};

using WindowMaker = std::function<QWidget *(TestScale *)>;
Q_DECLARE_METATYPE(WindowMaker)

namespace {

const QByteArray Accepted = "<?xml version=\"1.0\"?><r><isAuthenticated>true</isAuthenticated><point>120</point></r>";

QString asset(const QString &name)
{
    return QStringLiteral(":/assets/") + name;
}

// The artwork drawn into a picture of `pixels` (as an icon is made for a screen): sharp.
QImage drawnInto(const QString &svg, const QSize &pixels, qreal opacity = 1.0)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    QSvgRenderer(svg).render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

// The artwork painted over a widget of `logical` size on a screen of `ratio` (as a widget
// paints it): sharp.
QImage paintedAt(const QString &svg, const QSize &logical, qreal ratio, qreal opacity = 1.0)
{
    QImage image(QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    QSvgRenderer(svg).render(&painter, QRectF(QPointF(0, 0), QSizeF(logical)));
    painter.end();
    image.setDevicePixelRatio(1.0);
    return image;
}

// The artwork drawn at one pixel a point and blown up to `pixels`: what a picture made
// without regard to the screen looks like.
QImage blownUp(const QString &svg, const QSize &logical, const QSize &pixels, qreal opacity = 1.0)
{
    return drawnInto(svg, logical, opacity).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// `art` laid over `background`.
QImage over(const QImage &background, const QImage &art)
{
    QImage image = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.drawImage(0, 0, art);
    return image;
}

// Mean difference of two pictures of one size, per channel (0 to 255).
double difference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size())
        return 255.0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            sum += std::abs(qAlpha(p[column]) - qAlpha(q[column])) + std::abs(qRed(p[column]) - qRed(q[column]))
                + std::abs(qGreen(p[column]) - qGreen(q[column])) + std::abs(qBlue(p[column]) - qBlue(q[column]));
        }
    }
    return sum / (4.0 * x.width() * x.height());
}

// What a widget paints by itself (no background), at the device's pixels.
QImage painted(QWidget *widget, qreal ratio)
{
    QImage image(QSize(qRound(widget->width() * ratio), qRound(widget->height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1.0);
    return image;
}

// Where anything is drawn on a transparent picture.
QRect ink(const QImage &image)
{
    QRect area;
    for (int row = 0; row < image.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        for (int column = 0; column < image.width(); ++column) {
            if (qAlpha(line[column]) > 0)
                area |= QRect(column, row, 1, 1);
        }
    }
    return area;
}

QLabel *labelNamed(QWidget *window, const QString &name)
{
    const auto labels = window->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->accessibleName() == name || label->objectName() == name)
            return label;
    }
    return nullptr;
}

} // namespace

void TestScale::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"), "the scale is set by the test's caller");
    QVERIFY(qApp->devicePixelRatio() > 1.0);
    startRun();
}

void TestScale::init()
{
    QFile::remove(m_sandbox->settingsFile());
    startTest();
    m_fixture->answerAccount(200, Accepted.toStdString());
}

void TestScale::cleanup()
{
    while (!m_made.empty())
        m_made.pop_back();
    endTest();
}

// The main window as it starts for a member: from the stored settings, logged in.
TfrmPelorin *TestScale::mainWindow()
{
    if (!m_main) {
        SettingsStore store(QStringLiteral("frmPelorin"));
        store.writeString(SettingsNames::UserName, QStringLiteral("u@x.jp"));
        store.writeString(SettingsNames::Pass, QStringLiteral("pw"));
        if (!store.commit())
            return nullptr;
        m_main = std::make_unique<TfrmPelorin>();
        if (!m_main->FormCreate())
            return nullptr;
    }
    return m_main.get();
}

void TestScale::windowsFitTheScreen_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("main window") << WindowMaker([](TestScale *test) -> QWidget * { return test->mainWindow(); });
    QTest::newRow("splash") << WindowMaker([](TestScale *test) -> QWidget * {
        SplashScreen *splash = test->mainWindow()->components().AdvSmoothSplashScreen1;
        splash->showSplash();
        return splash;
    });
    QTest::newRow("first-run wizard") << WindowMaker(
        [](TestScale *test) -> QWidget * { return test->own(new TfrmStart); });
    QTest::newRow("account settings") << WindowMaker([](TestScale *test) -> QWidget * {
        TfrmPelorin *form = test->mainWindow();
        return test->own(new TfrmOption(form->member(), form));
    });
    QTest::newRow("change password") << WindowMaker([](TestScale *test) -> QWidget * {
        TfrmPelorin *form = test->mainWindow();
        auto *settings = test->own(new TfrmOption(form->member(), form));
        return test->own(new TfrmChangePass(form->member().userName, settings));
    });
    QTest::newRow("alert") << WindowMaker([](TestScale *test) -> QWidget * {
        auto *news = test->own(new TfrmPelorinNews);
        news->components().al->setImages({Pictures::alertPicture(qApp->devicePixelRatio())});
        news->components().al->addMessage(TfrmPelorinNews::alertMessage(QStringLiteral("2011/07/22")));
        news->components().al->showAlert();
        return news->components().al;
    });
}

void TestScale::windowsFitTheScreen()
{
    QFETCH(WindowMaker, make);
    QWidget *window = make(this);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect screen = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    QVERIFY2(screen.contains(frame),
             qPrintable(QStringLiteral("%1 x %2 at (%3, %4) on a screen of %5 x %6")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(screen.width())
                            .arg(screen.height())));
}

void TestScale::picturesAreDrawnForTheScreen_data()
{
    QTest::addColumn<QString>("picture");
    QTest::newRow("caption icon") << QStringLiteral("app-icon.svg");
    QTest::newRow("caption close button") << QStringLiteral("caption-close.svg");
    QTest::newRow("caption minimize button") << QStringLiteral("caption-minimize.svg");
    QTest::newRow("banner, left") << QStringLiteral("banner-left.svg");
    QTest::newRow("banner, right") << QStringLiteral("banner-right.svg");
    QTest::newRow("toolbar panel") << QStringLiteral("toolbar-panel.svg");
    QTest::newRow("image button") << QStringLiteral("nav-reload-normal.svg");
    QTest::newRow("toolbar button") << QStringLiteral("btn-home.svg");
    QTest::newRow("splash") << QStringLiteral("splash.svg");
    QTest::newRow("alert picture") << QStringLiteral("alert-picture.svg");
}

// Each picture as the window shows it, in the screen's pixels, beside the artwork drawn
// straight for those pixels (sharp) and drawn small and blown up (blurred): it must be
// much nearer the first.
void TestScale::picturesAreDrawnForTheScreen()
{
    QFETCH(QString, picture);
    TfrmPelorin *form = mainWindow();
    QVERIFY(form);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const qreal ratio = form->devicePixelRatioF();
    QCOMPARE(ratio, qApp->devicePixelRatio());
    const QString svg = asset(picture);

    QImage shown;
    QImage sharp;
    QImage blurred;
    // A picture made for the screen: as many of the screen's pixels as its size covers.
    auto iconOf = [&](const QPixmap &pixmap, const QSize &logical) {
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        QCOMPARE(pixmap.width(), qCeil(logical.width() * ratio));
        shown = pixmap.toImage();
        sharp = paintedAt(svg, logical, ratio);
        blurred = blownUp(svg, logical, shown.size());
    };
    // A widget that paints the artwork itself.
    auto paintOf = [&](QWidget *widget, qreal opacity) {
        shown = painted(widget, ratio);
        sharp = paintedAt(svg, widget->size(), ratio, opacity);
        blurred = blownUp(svg, widget->size(), shown.size(), opacity);
    };
    if (picture == QLatin1String("app-icon.svg")) {
        QLabel *icon = nullptr;
        const auto labels = form->components().spDynamicSkinForm1->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (!label->pixmap().isNull())
                icon = label;
        }
        QVERIFY(icon);
        iconOf(icon->pixmap(), QSize(18, 18));
    } else if (picture.startsWith(QLatin1String("caption-"))) {
        const QString name
            = picture == QLatin1String("caption-close.svg") ? QStringLiteral("閉じる") : QStringLiteral("最小化");
        QToolButton *button = nullptr;
        const auto buttons = form->components().spDynamicSkinForm1->findChildren<QToolButton *>();
        for (QToolButton *candidate : buttons) {
            if (candidate->accessibleName() == name)
                button = candidate;
        }
        QVERIFY(button);
        iconOf(button->icon().pixmap(button->iconSize(), ratio), button->iconSize());
    } else if (picture == QLatin1String("banner-left.svg")) {
        QLabel *label = labelNamed(form, QStringLiteral("FalvanePelorin クエンベルキット"));
        QVERIFY(label);
        iconOf(label->pixmap(), QSize(400, 64));
    } else if (picture == QLatin1String("banner-right.svg")) {
        QLabel *label = labelNamed(form, QStringLiteral("バナー"));
        QVERIFY(label);
        iconOf(label->pixmap(), QSize(512, 64));
    } else if (picture == QLatin1String("toolbar-panel.svg")) {
        QLabel *label = labelNamed(form, QStringLiteral("Panel1"));
        QVERIFY(label);
        iconOf(label->pixmap(), QSize(147, 44));
    } else if (picture.startsWith(QLatin1String("nav-")) || picture.startsWith(QLatin1String("btn-"))) {
        ImageButton *button
            = picture.startsWith(QLatin1String("nav-")) ? form->components().btnReload : form->components().btnHome;
        QVERIFY(button->isEnabled());
        paintOf(button, 1.0);
    } else if (picture == QLatin1String("splash.svg")) {
        SplashScreen *splash = form->components().AdvSmoothSplashScreen1;
        splash->setVersionText(QString()); // the picture alone
        paintOf(splash, 249.0 / 255.0);
    } else {
        // The alert's picture, over the alert's own background: the alert drawn with the
        // picture and without it.
        TfrmPelorinNews news;
        const QList<QPixmap> images {Pictures::alertPicture(ratio)};
        news.components().al->setImages(images);
        news.components().al->addMessage(TfrmPelorinNews::alertMessage(QStringLiteral("2011/07/22")));
        news.components().al->showAlert();
        QVERIFY(QTest::qWaitForWindowExposed(news.components().al));
        const QRect area = news.components().al->pictureArea();
        QCOMPARE(area.size(),
                 QSize(qRound(AlertWindow::PictureSide * ratio), qRound(AlertWindow::PictureSide * ratio)));
        QVERIFY(qAbs(area.x() - AlertWindow::PicturePosition.x() * ratio) <= 0.5);
        QVERIFY(qAbs(area.y() - AlertWindow::PicturePosition.y() * ratio) <= 0.5);
        shown = painted(news.components().al, ratio).copy(area);
        news.components().al->setImages({});
        const QImage background = painted(news.components().al, ratio).copy(area);
        news.components().al->setImages(images);
        news.components().al->closeAlert();
        const QSize logical(AlertWindow::PictureSide, AlertWindow::PictureSide);
        sharp = over(background, drawnInto(svg, area.size()));
        blurred = over(background, blownUp(svg, logical, area.size()));
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(shown.size(), sharp.size());
    const double near = difference(shown, sharp);
    const double far = difference(blurred, sharp);
    qInfo("%s at %.2f: %.2f from the sharp drawing, %.2f for a blown-up one", qPrintable(picture), ratio, near, far);
    QVERIFY2(far > 0.5, "the measure tells sharp from blurred");
    QVERIFY2(
        near < far / 4,
        qPrintable(
            QStringLiteral("%1 differs from the sharp drawing by %2 (blown up: %3)").arg(picture).arg(near).arg(far)));
}

// The alert sizes itself to its message: at any scale the message's every line and
// letter lies inside the room the alert gives it, and that room inside the alert.
void TestScale::alertTextIsWhole()
{
    TfrmPelorinNews news;
    const qreal ratio = qApp->devicePixelRatio();
    news.components().al->setImages({Pictures::alertPicture(ratio)});
    news.components().al->addMessage(TfrmPelorinNews::alertMessage(QStringLiteral("2011/07/22")));
    news.components().al->showAlert();
    QVERIFY(QTest::qWaitForWindowExposed(news.components().al));
    auto *text = news.components().al->findChild<AlertText *>();
    QVERIFY(text);
    QVERIFY(news.components().al->rect().contains(text->geometry()));

    // Given room to spare, the message draws all of itself; that must fit the room it has.
    const QSize room = text->size();
    text->resize(room + QSize(200, 200));
    const QRect whole = ink(painted(text, ratio));
    text->resize(room);
    QVERIFY(!whole.isEmpty());
    const QRect inside(0, 0, qRound(room.width() * ratio), qRound(room.height() * ratio));
    QVERIFY2(inside.contains(whole),
             qPrintable(QStringLiteral("the message draws %1 x %2 at (%3, %4), its room is %5 x %6")
                            .arg(whole.width())
                            .arg(whole.height())
                            .arg(whole.x())
                            .arg(whole.y())
                            .arg(inside.width())
                            .arg(inside.height())));
    news.components().al->closeAlert();
}

QTEST_MAIN(TestScale)
#include "TestScale.moc"
