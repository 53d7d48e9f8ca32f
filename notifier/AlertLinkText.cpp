/*
 * Draws a short HTML message from the widget's own QTextDocument and turns pointer moves and
 * clicks over its links into hover colours and an anchorClicked signal. Each setter stores its
 * value and rebuilds the document from the kept HTML, which also drops colours set directly on
 * link text, so rebuild puts the hovered link's colour back. Mouse positions go straight to the
 * document layout, which is drawn at the widget's origin with no margin, so widget and document
 * coordinates coincide. An accessibility factory, installed with the first instance, presents
 * every AlertText as static text named by its message.
 */
#include "AlertLinkText.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace {

// The message reads as static text: its accessible name is the message itself.
QAccessibleInterface *accessibleAlertText(const QString &className, QObject *object)
{
    // Any other class or a non-widget gets nullptr, which leaves it to Qt's other factories.
    if (className == QLatin1String("AlertText") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StaticText);
    return nullptr;
}

// The ranges (position, length) of the document's text that link to `href`.
QList<QPair<int, int>> anchorRanges(const QTextDocument &document, const QString &href)
{
    QList<QPair<int, int>> ranges;
    // Fragments split wherever the format changes, so one link can yield several ranges, for
    // example two when part of it is bold, and a link that appears twice yields one per
    // appearance; positions are absolute in the document, and the list is empty when nothing links
    // to href.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor() && fragment.charFormat().anchorHref() == href)
                ranges.append({fragment.position(), fragment.length()});
        }
    }
    return ranges;
}

} // namespace

AlertText::AlertText(QWidget *parent)
    : QWidget(parent)
{
    // A function-local static is initialised once, so the factory is installed once for all
    // instances; the comma lets the call serve as an initializer.
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleAlertText), true);
    Q_UNUSED(factoryInstalled);
    // Tracking delivers moves without a pressed button, which the hover colouring needs.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_document.setDocumentMargin(0);
    // Without undo, the format merges of colorAnchor are not kept in an undo history.
    m_document.setUndoRedoEnabled(false);
}

void AlertText::setHtml(const QString &html)
{
    m_html = html;
    rebuild();
    // Set after rebuild so the name is read from the document as just parsed.
    setAccessibleName(plainText());
}

void AlertText::setColors(const QColor &text, const QColor &link, const QColor &hoveredLink)
{
    m_text = text;
    m_link = link;
    m_hoveredLink = hoveredLink;
    rebuild();
}

void AlertText::setHoverEnabled(bool enabled)
{
    m_hover = enabled;
    rebuild();
}

void AlertText::setTextFont(const QFont &font)
{
    setFont(font);
    rebuild();
}

// Nothing is laid out before there is a message: an alert that never shows costs no fonts.
void AlertText::rebuild()
{
    if (m_html.isEmpty())
        return;
    // Font and style sheet are set before setHtml because they apply when the HTML is parsed;
    // name() gives the colour as #rrggbb.
    m_document.setDefaultFont(font());
    m_document.setDefaultStyleSheet(QStringLiteral("a { color: %1; text-decoration: underline; }").arg(m_link.name()));
    // The message's wide blanks indent its lines. HTML would drop them as white space at
    // the start of a line, so the message keeps its white space as written.
    m_document.setHtml(QStringLiteral("<div style=\"white-space: pre-wrap\">") + m_html + QStringLiteral("</div>"));
    // setHtml replaced every format, so the link under the pointer gets its hover colour again.
    if (m_hover && !m_hovered.isEmpty())
        colorAnchor(m_hovered, m_hoveredLink);
    update();
}

QSize AlertText::fittedSize(int maxWidth)
{
    // Width -1 lays the text out unwrapped, so idealWidth is its widest line: at 500 against a
    // maxWidth of 400 the text wraps at 400 and grows taller, while at 300 it stays unwrapped.
    m_document.setTextWidth(-1);
    if (maxWidth > 0 && m_document.idealWidth() > maxWidth)
        m_document.setTextWidth(maxWidth);
    const QSizeF size = m_document.size();
    // Rounded up so a fractional size such as 120.3 gives 121 and no pixel of text is clipped.
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QRect AlertText::anchorRect(const QString &href) const
{
    QRectF area;
    for (const auto &[position, length] : anchorRanges(m_document, href)) {
        // Each range is measured on the line holding its start; lineForTextPosition takes offsets
        // within the block, and layout->position() moves the rectangle into document coordinates.
        // The union starts null, so no link gives an empty rectangle.
        const QTextBlock block = m_document.findBlock(position);
        const QTextLayout *layout = block.layout();
        const int start = position - block.position();
        const QTextLine line = layout->lineForTextPosition(start);
        if (!line.isValid())
            continue;
        const qreal left = line.cursorToX(start);
        const qreal right = line.cursorToX(start + length);
        area |= QRectF(left, line.y(), right - left, line.height()).translated(layout->position());
    }
    return area.toAlignedRect();
}

QColor AlertText::anchorColor(const QString &href) const
{
    const auto ranges = anchorRanges(m_document, href);
    if (ranges.isEmpty())
        return {};
    // const_cast only because QTextCursor takes a non-const document; the cursor only reads. A
    // cursor reports the format of the character before it, hence first+1 to read the link's first
    // character.
    QTextCursor cursor(const_cast<QTextDocument *>(&m_document));
    cursor.setPosition(ranges.first().first + 1);
    return cursor.charFormat().foreground().color();
}

QString AlertText::anchorAt(const QPointF &position) const
{
    return m_document.documentLayout()->anchorAt(position);
}

void AlertText::colorAnchor(const QString &href, const QColor &color)
{
    // Only the foreground is set, so the merge keeps the link's other formats such as the
    // underline.
    QTextCharFormat format;
    format.setForeground(color);
    for (const auto &[position, length] : anchorRanges(m_document, href)) {
        QTextCursor cursor(&m_document);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

void AlertText::setHovered(const QString &href)
{
    // A move within the same link or over plain text returns here, sparing a recolour and repaint
    // per mouse move.
    if (href == m_hovered)
        return;
    if (m_hover && !m_hovered.isEmpty())
        colorAnchor(m_hovered, m_link);
    m_hovered = href;
    if (m_hover && !m_hovered.isEmpty())
        colorAnchor(m_hovered, m_hoveredLink);
    // The hand cursor shows over any link, even with hover colouring off.
    if (m_hovered.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    update();
}

void AlertText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Unformatted text draws in m_text; links keep the foreground given by the style sheet or by
    // colorAnchor.
    context.palette.setColor(QPalette::Text, m_text);
    m_document.documentLayout()->draw(&painter, context);
}

void AlertText::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(anchorAt(event->position()));
}

void AlertText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = anchorAt(event->position());
}

void AlertText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QString href = anchorAt(event->position());
    // A click needs press and release over the same link: pressing on one link and releasing on
    // another, or off any link, emits nothing.
    const bool clicked = !href.isEmpty() && href == m_pressed;
    m_pressed.clear();
    if (clicked)
        emit anchorClicked(href);
}

void AlertText::leaveEvent(QEvent *)
{
    // Leaving clears the hover, restoring the link's colour and the default cursor.
    setHovered({});
}
