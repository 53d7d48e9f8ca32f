#include "AlertWindow.h"

#include "AlertLinkText.h"
#include "Texts.h"
#include "platform/DisplayPlatform.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int CloseSide = 16;
constexpr int DefaultFadeStep = 2;
constexpr int DefaultFadeTime = 10; // ms

// The close button's cross, drawn in the text colour so it follows the theme, at the
// pixel density of the screen so that it stays sharp where the screen scales.
QIcon crossIcon(const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(20, 20) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5, 5), QPointF(15, 15));
    painter.drawLine(QPointF(15, 5), QPointF(5, 15));
    return QIcon(pixmap);
}

} // namespace

AlertWindow::AlertWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_fade(this, DefaultFadeStep, DefaultFadeTime)
    , m_drag(this)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    resize(300, 100);

    connect(&m_fade, &WindowFade::levelChanged, this, &AlertWindow::alphaChanged);
    connect(&m_fade, &WindowFade::finished, this, &AlertWindow::fadeFinished);
    m_countdown.setInterval(CountdownTick);
    connect(&m_countdown, &QTimer::timeout, this, &AlertWindow::countdownTicked);
    // The colours are taken on every show (adaptToTheme): none are needed before.
}

AlertWindow::~AlertWindow() = default;

void AlertWindow::build()
{
    if (m_text)
        return;
    m_text = new AlertText(this);
    m_text->setHoverEnabled(m_hover);
    m_text->setTextFont(m_font);
    connect(m_text, &AlertText::anchorClicked, this, &AlertWindow::anchorClick);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setFixedSize(CloseSide, CloseSide);
    m_close->setIconSize(QSize(CloseSide - 4, CloseSide - 4));
    m_close->setAccessibleName(Texts::closeButton());
    m_close->setToolTip(m_closeHint);
    connect(m_close, &QToolButton::clicked, this, &AlertWindow::closeAlert);
    m_text->show();
    m_close->show();
}

void AlertWindow::setAutoHide(bool autoHide)
{
    m_autoHide = autoHide;
    // Turned on while shown, the countdown starts from zero; turned off, it stops.
    if (m_state == State::Shown)
        restartCountdown();
}

void AlertWindow::setAlpha(int start, int end)
{
    m_alphaStart = start;
    m_alphaEnd = end;
}

void AlertWindow::setFade(int step, int milliseconds)
{
    m_fade.setStep(step);
    m_fade.setInterval(milliseconds);
}

void AlertWindow::setPopupSize(const QSize &size)
{
    resize(size);
}

void AlertWindow::setMargins(int x, int y)
{
    m_marginX = x;
    m_marginY = y;
}

void AlertWindow::setHover(bool hover)
{
    m_hover = hover;
    if (m_text)
        m_text->setHoverEnabled(hover);
}

void AlertWindow::setCloseButtonHint(const QString &hint)
{
    m_closeHint = hint;
    if (m_close)
        m_close->setToolTip(hint);
}

void AlertWindow::setMessageFont(const QFont &font)
{
    m_font = font;
    if (m_text)
        m_text->setTextFont(font);
}

void AlertWindow::setImages(const QList<QPixmap> &images)
{
    m_images = images;
    update();
}

void AlertWindow::clearMessages()
{
    m_messages.clear();
}

void AlertWindow::addMessage(const QString &html, int imageIndex)
{
    m_messages.append({html, imageIndex});
}

QString AlertWindow::messageText() const
{
    // Set to the message's text with every show, for screen readers; kept when the
    // text itself is released.
    return accessibleDescription();
}

void AlertWindow::showAlert()
{
    if (m_messages.isEmpty())
        return;
    build();
    adaptToTheme();
    m_text->setHtml(m_messages.first().html);
    setAccessibleDescription(m_text->plainText());
    fitToMessage();
    place();
    switch (m_state) {
    case State::Hidden:
        if (Platform::canFadeWindows()) {
            m_fade.setLevel(m_alphaStart);
            show();
            raise();
            setState(State::FadingIn);
            m_fade.fadeIn(m_alphaEnd);
        } else {
            // No fade where windows cannot be translucent: the alert is simply there.
            m_fade.setLevel(m_alphaEnd);
            show();
            raise();
            setState(State::Shown);
            restartCountdown();
        }
        {
            QAccessibleEvent event(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
        break;
    case State::FadingIn:
        break; // the fade goes on; only the text changed
    case State::Shown:
        restartCountdown(); // the new text gets its full time
        break;
    case State::FadingOut:
        setState(State::FadingIn);
        m_fade.fadeIn(m_alphaEnd); // the running fade turns round
        break;
    }
    update();
}

void AlertWindow::closeAlert()
{
    m_fade.stop();
    m_countdown.stop();
    m_countdownElapsed = 0;
    m_drag.cancel();
    m_hovered = false;
    hide();
    m_fade.setLevel(m_alphaStart);
    setState(State::Hidden);
    // Queued: the close button that may have called this is still in its click.
    QMetaObject::invokeMethod(this, &AlertWindow::release, Qt::QueuedConnection);
}

// Closed as a window (its frame, Alt+F4, the compositor) rather than by its own button:
// it closes as the button closes it, so that the next news shows it again instead of
// changing the text of an alert that is no longer there.
void AlertWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    closeAlert();
}

// The notifier waits all day between two alerts: a hidden alert keeps nothing it needs
// only on screen. Its message's document with the fonts it loaded, its close button, and
// its window with the pixels behind it go; the next alert makes them again.
void AlertWindow::release()
{
    if (m_state != State::Hidden || !m_text)
        return;
    delete m_text;
    m_text = nullptr;
    delete m_close;
    m_close = nullptr;
    destroy();
}

void AlertWindow::fadeFinished()
{
    if (m_state == State::FadingIn) {
        setState(State::Shown);
        restartCountdown();
    } else if (m_state == State::FadingOut) {
        closeAlert();
    }
}

void AlertWindow::countdownTicked()
{
    m_countdownElapsed += CountdownTick;
    if (m_countdownElapsed < m_displayTime)
        return;
    m_countdown.stop();
    if (!Platform::canFadeWindows()) {
        closeAlert(); // nothing to fade: it goes
        return;
    }
    setState(State::FadingOut);
    m_fade.fadeOut(m_alphaStart);
}

void AlertWindow::restartCountdown()
{
    m_countdownElapsed = 0;
    if (m_autoHide && !m_hovered && m_state == State::Shown)
        m_countdown.start();
    else
        m_countdown.stop();
}

void AlertWindow::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// The colours follow the desktop's light or dark palette, looked at on every show.
void AlertWindow::adaptToTheme()
{
    const QPalette palette = QGuiApplication::palette();
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    m_background = dark ? palette.color(QPalette::Window) : palette.color(QPalette::Light);
    m_backgroundEnd = dark ? palette.color(QPalette::Dark) : palette.color(QPalette::Window);
    m_border = dark ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
    m_strip = palette.color(QPalette::Highlight);
    const QColor text = palette.color(QPalette::WindowText);
    QColor link = palette.color(QPalette::Link);
    if (dark && link.lightness() < 128)
        link = link.lighter(170); // a dark link would vanish on a dark background
    m_text->setColors(text, link, palette.color(QPalette::Highlight));
    m_close->setIcon(crossIcon(text, devicePixelRatioF()));
    update();
}

// Auto-size: the window grows or shrinks around the message, never wider than the work
// area, the picture always fitting beside it.
void AlertWindow::fitToMessage()
{
    const int textLeft = PicturePosition.x() + PictureSide + 2 * m_marginX;
    const int rightColumn = m_marginX + CloseSide + m_marginX;
    int maxWidth = -1;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        maxWidth = screen->availableGeometry().width() - RightGap - textLeft - rightColumn;
    const QSize text = m_text->fittedSize(maxWidth);
    const int width = textLeft + text.width() + rightColumn;
    const int height = std::max(PicturePosition.y() + PictureSide + 2 * m_marginY,
                                PicturePosition.y() + text.height() + 2 * m_marginY);
    resize(width, height);
    m_text->setGeometry(textLeft, PicturePosition.y(), text.width(), text.height());
    m_close->move(width - m_marginX - CloseSide, StripHeight + 2);
}

void AlertWindow::place()
{
    if (!Platform::canPlaceWindows())
        return; // the alert is where the compositor puts it
    if (m_dropPoint) {
        move(*m_dropPoint);
        return;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.x() + area.width() - width() - RightGap, area.y() + area.height() - height());
}

void AlertWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, m_background);
    fill.setColorAt(1, m_backgroundEnd);
    painter.fillRect(rect(), fill);
    painter.fillRect(QRect(0, 0, width(), StripHeight), m_strip);
    painter.setPen(m_border);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_messages.isEmpty()) {
        const int index = m_messages.first().imageIndex;
        if (index >= 0 && index < m_images.size()) {
            // The picture comes at twice its size where the screen scales; shrunk smoothly
            // onto whole pixels of the screen, it stays sharp at a ratio between one and two.
            const qreal ratio = devicePixelRatioF();
            const QRect pixels = pictureArea();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(
                QRectF(pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio, pixels.height() / ratio),
                m_images.at(index), QRectF(QPointF(0, 0), QSizeF(m_images.at(index).size())));
        }
    }
}

QRect AlertWindow::pictureArea() const
{
    const qreal ratio = devicePixelRatioF();
    return QRect(qRound(PicturePosition.x() * ratio), qRound(PicturePosition.y() * ratio), qRound(PictureSide * ratio),
                 qRound(PictureSide * ratio));
}

// Under the pointer the alert is fully opaque and waits; when the pointer leaves, it
// counts its display time again from zero.
void AlertWindow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    if (m_state == State::Hidden)
        return;
    m_fade.stop();
    m_countdown.stop();
    setState(State::Shown);
    m_fade.setLevel(FullOpacity);
}

void AlertWindow::leaveEvent(QEvent *)
{
    m_hovered = false;
    if (m_state != State::Shown)
        return;
    m_fade.setLevel(m_alphaEnd);
    restartCountdown();
}

void AlertWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->position().y() < StripHeight)
        m_drag.press(event);
}

void AlertWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag.move(event))
        return;
    if (event->position().y() < StripHeight)
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

void AlertWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Dropped by hand: later alerts of this run appear here. Where the compositor moved
    // it, nothing is known of where it went.
    if (m_drag.release(event))
        m_dropPoint = pos();
}
