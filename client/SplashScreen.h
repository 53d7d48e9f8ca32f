#pragma once

#include "WindowFade.h"

#include <QPixmap>
#include <QWidget>

// The start-up picture with the program's version on it, also shown again as the
// version window. It fades in and out, stays on top, never takes the focus, and
// closes when clicked or when the window it waits for is shown. Where windows cannot
// fade, it shows and hides at once.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize PictureSize {538, 138};
    static constexpr QPoint VersionPosition {190, 105};
    static constexpr qreal PictureOpacity = 249.0 / 255.0;

    explicit SplashScreen(QWidget *parent = nullptr);

    void setVersionText(const QString &text);
    QString versionText() const { return m_versionText; }

    // Shows and fades in; nothing while already on screen.
    void showSplash();
    // Fades out and closes; nothing while not on screen.
    void hideSplash();
    bool isShowing() const { return m_showing; }

    // Closes (fading) the next time `window` is shown.
    void closeWhenShown(QWidget *window);

    // A splash held back: the start-up asks for the page first, so that the engine begins
    // it before the splash's window is made, and shows the splash at the first moment the
    // member could wait or be told something (showIfDue()). Dropping it keeps it off
    // screen (the wizard takes its place).
    void holdBack() { m_due = true; }
    void showIfDue();
    void dropIfDue() { m_due = false; }

    // Opacity in 0..255, as the fade steps it.
    int fadeLevel() const { return m_fade.level(); }

signals:
    void clicked();
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishHiding();

    QString m_versionText;
    WindowFade m_fade;
    bool m_showing = false;
    bool m_fadingOut = false;
    bool m_due = false;
    QWidget *m_waitFor = nullptr;
};
