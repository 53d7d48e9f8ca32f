#pragma once

#include "WindowDrag.h"
#include "WindowFade.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class AlertText;
class QToolButton;

// The notifier's alert: a small window that fades in at the bottom-right corner of the
// work area, shows one message with a picture, and fades out again after a while unless
// the pointer rests on it. It stays above other windows but never takes the focus, so
// whatever the user is typing goes on undisturbed. It can be dragged by a thin strip
// along its top; later alerts of the run appear where it was dropped. Where windows
// cannot fade it shows and hides at once, and where the compositor places windows it
// appears, and is dragged, as the compositor sees fit.
class AlertWindow : public QWidget
{
    Q_OBJECT

public:
    enum class State
    {
        Hidden,
        FadingIn,
        Shown,
        FadingOut,
    };
    Q_ENUM(State)

    static constexpr int StripHeight = 6; // the drag strip along the top edge
    static constexpr QPoint PicturePosition {5, 16};
    static constexpr int PictureSide = 32;
    static constexpr int CountdownTick = 100; // ms
    static constexpr int FullOpacity = 255; // under the pointer
    static constexpr int RightGap = 2; // between the alert and the work area's right edge

    explicit AlertWindow(QWidget *parent = nullptr);
    ~AlertWindow() override;

    // Settings, as the notifier gives them.
    void setAutoHide(bool autoHide);
    bool autoHide() const { return m_autoHide; }
    void setDisplayTime(int milliseconds) { m_displayTime = milliseconds; }
    int displayTime() const { return m_displayTime; }
    void setAlpha(int start, int end);
    int alphaStart() const { return m_alphaStart; }
    int alphaEnd() const { return m_alphaEnd; }
    void setFade(int step, int milliseconds);
    int fadeStep() const { return m_fade.step(); }
    int fadeTime() const { return m_fade.interval(); }
    void setPopupSize(const QSize &size);
    void setMargins(int x, int y);
    void setHover(bool hover);
    void setCloseButtonHint(const QString &hint);
    void setMessageFont(const QFont &font);
    void setImages(const QList<QPixmap> &images);

    // The message list. The alert shows its first message.
    void clearMessages();
    void addMessage(const QString &html, int imageIndex = 0);
    QString message() const { return m_messages.isEmpty() ? QString() : m_messages.first().html; }
    QString messageText() const; // as last shown, "" before the first show

    // Fades in; when already on screen, shows the new text in place instead (one that
    // is fading out fades in again).
    void showAlert();
    // Closes at once: a fade under way stops, and nothing fades out.
    void closeAlert();

    State state() const { return m_state; }
    int alpha() const { return m_fade.level(); }
    // Time counted towards auto-hide since the alert was fully shown (or the pointer left).
    int countdownElapsed() const { return m_countdownElapsed; }
    bool isCountingDown() const { return m_countdown.isActive(); }
    bool isFading() const { return m_fade.isFading(); }
    QColor backgroundColor() const { return m_background; }
    // Where the picture is drawn, in the screen's own pixels: at PicturePosition, on whole
    // pixels where the screen scales by a fraction.
    QRect pictureArea() const;

signals:
    void anchorClick(const QString &anchor);
    void alphaChanged(int alpha);
    void stateChanged(AlertWindow::State state);

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Message
    {
        QString html;
        int imageIndex;
    };

    void release();
    void fadeFinished();
    void countdownTicked();
    void restartCountdown();
    void setState(State state);
    void build();
    void adaptToTheme();
    void fitToMessage();
    void place();
    void layoutChildren();

    QList<Message> m_messages;
    QList<QPixmap> m_images;
    // Made when the alert shows: a notifier that never has news never pays for them;
    // released when it has gone (release()).
    AlertText *m_text = nullptr;
    QToolButton *m_close = nullptr;
    bool m_hover = true;
    QString m_closeHint;
    QFont m_font;
    WindowFade m_fade;
    QTimer m_countdown;

    State m_state = State::Hidden;
    bool m_autoHide = true;
    int m_displayTime = 10000;
    int m_alphaStart = 0;
    int m_alphaEnd = 220;
    int m_marginX = 4;
    int m_marginY = 4;
    int m_countdownElapsed = 0;
    bool m_hovered = false;

    WindowDrag m_drag;
    std::optional<QPoint> m_dropPoint;

    QColor m_background;
    QColor m_backgroundEnd;
    QColor m_border;
    QColor m_strip;
};
