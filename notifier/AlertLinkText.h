#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QTextDocument>
#include <QWidget>

// The message of the alert: a little HTML (b, br, a with href) drawn on the alert, its
// links highlighted under the pointer and reported when clicked. Screen readers read it
// as static text whose name is the message.
class AlertText : public QWidget
{
    Q_OBJECT

public:
    explicit AlertText(QWidget *parent = nullptr);

    void setHtml(const QString &html);
    QString plainText() const { return m_document.toPlainText(); }

    // Colours of the text, of a link, and of the link under the pointer.
    void setColors(const QColor &text, const QColor &link, const QColor &hoveredLink);
    void setHoverEnabled(bool enabled);
    void setTextFont(const QFont &font);

    // Lays the message out and returns the size it needs: unwrapped, or wrapped at
    // maxWidth when it would be wider (no limit when maxWidth is not positive).
    QSize fittedSize(int maxWidth = -1);

    // The link under the pointer ("" when none), and where a link is drawn.
    QString hoveredAnchor() const { return m_hovered; }
    QRect anchorRect(const QString &href) const;
    QColor anchorColor(const QString &href) const;

signals:
    void anchorClicked(const QString &href);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString anchorAt(const QPointF &position) const;
    void setHovered(const QString &href);
    void colorAnchor(const QString &href, const QColor &color);
    void rebuild();

    QTextDocument m_document;
    QString m_html;
    QColor m_text = Qt::black;
    QColor m_link = Qt::blue;
    QColor m_hoveredLink = Qt::red;
    bool m_hover = true;
    QString m_hovered;
    QString m_pressed;
};
