/*
 * Draws a fixed-size button from SVG artwork under :/assets/, choosing one picture per state in
 * this order: disabled, pressed, hover, normal. Enter and leave events track hover and repaint,
 * and paintEvent draws the chosen file through SvgPictures at the screen's density.
 */
#include "ImageButton.h"

#include "SvgPictures.h"

#include <QFile>
#include <QPainter>

ImageButton::ImageButton(const QString &base, const QSize &size, const QString &name, QWidget *parent, bool plainNormal)
    : QAbstractButton(parent)
    , m_base(base)
    , m_size(size)
    , m_plainNormal(plainNormal)
{
    setFixedSize(size);
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QString ImageButton::picture(const char *state) const
{
    const QString prefix = QStringLiteral(":/assets/") + m_base;
    // With plainNormal, the normal state uses BASE.svg; every other file is BASE-STATE.svg, for
    // example :/assets/ok-hover.svg.
    if (m_plainNormal && qstrcmp(state, "normal") == 0)
        return prefix + QStringLiteral(".svg");
    return prefix + QLatin1Char('-') + QLatin1String(state) + QStringLiteral(".svg");
}

void ImageButton::paintEvent(QPaintEvent *)
{
    const char *state = !isEnabled() ? "disabled" : isDown() ? "pressed" : m_hovered ? "hover" : "normal";
    QString file = picture(state);
    bool faded = false;
    // A state with no picture of its own falls back to the normal one, drawn at 0.4 opacity when
    // the missing one was disabled.
    if (!QFile::exists(file)) {
        faded = !isEnabled();
        file = picture("normal");
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(QPoint(0, 0), SvgPictures::pixmap(file, m_size, devicePixelRatioF(), faded ? 0.4 : 1.0));
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void ImageButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
