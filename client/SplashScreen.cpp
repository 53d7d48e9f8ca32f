#include "SplashScreen.h"

#include "SvgPictures.h"
#include "Texts.h"
#include "platform/DisplayPlatform.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int FadeInFrom = 5;
constexpr int FadeOutTo = 10;
constexpr int FadeStep = 20;
constexpr int FadeInterval = 5; // ms
constexpr int Opaque = 255;

// Tahoma where it is installed; otherwise the closest sans-serif face present.
QFont versionFont()
{
    QFont font(QStringLiteral("Tahoma"), 11, QFont::Bold);
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        font.setFamilies(
            {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")});
        font.setStyleHint(QFont::SansSerif);
    }
    return font;
}

} // namespace

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent,
              Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_fade(this, FadeStep, FadeInterval)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(PictureSize);
    setAccessibleName(Texts::versionWindowName());
    connect(&m_fade, &WindowFade::finished, this, [this] {
        if (m_fadingOut)
            finishHiding();
    });
}

void SplashScreen::setVersionText(const QString &text)
{
    m_versionText = text;
    setAccessibleDescription(text);
    update();
}

void SplashScreen::showSplash()
{
    if (m_showing)
        return;
    m_showing = true;
    m_fadingOut = false;
    // Where windows cannot fade, the splash simply appears (the fade is over at once);
    // where the compositor places windows, it is where the compositor puts it.
    if (Platform::canPlaceWindows()) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        move(screen.center() - QPoint(width() / 2, height() / 2));
    }
    m_fade.setLevel(FadeInFrom);
    show();
    raise();
    m_fade.fadeIn(Opaque);
}

void SplashScreen::showIfDue()
{
    if (!m_due)
        return;
    m_due = false;
    showSplash();
}

void SplashScreen::hideSplash()
{
    if (!m_showing || m_fadingOut)
        return;
    // A fade-in under way turns round. Where windows cannot fade, it is gone at once.
    m_fadingOut = true;
    m_fade.fadeOut(FadeOutTo);
}

void SplashScreen::finishHiding()
{
    m_showing = false;
    m_fadingOut = false;
    hide();
    // Shown again only when the member asks for the version: until then its window and
    // the pixels behind it go.
    destroy();
    emit closed();
}

void SplashScreen::closeWhenShown(QWidget *window)
{
    if (m_waitFor)
        m_waitFor->removeEventFilter(this);
    m_waitFor = window;
    window->installEventFilter(this);
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_waitFor && event->type() == QEvent::Show) {
        m_waitFor->removeEventFilter(this);
        m_waitFor = nullptr;
        hideSplash();
    }
    return QWidget::eventFilter(watched, event);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.drawPixmap(
        QPoint(0, 0),
        SvgPictures::pixmap(QStringLiteral(":/assets/splash.svg"), size(), devicePixelRatioF(), PictureOpacity));
    static const QFont font = versionFont(); // the font list is read once
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The position is the text's top-left corner, as the picture leaves room for it there.
    const QFontMetrics metrics(painter.font());
    painter.drawText(VersionPosition + QPoint(0, metrics.ascent()), m_versionText);
}

void SplashScreen::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit clicked();
}
