#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

class BrowserView;
class SkinFrame;

// A window that a page opened: a link to a new window (target="_blank"), window.open,
// the menu's "open link in new window", and the same from a page in a popup. The
// skinned frame around a plain page view, the page's title as its caption, the session
// of every other view (one profile), sized and placed as window.open's features ask
// when they do, closed by the page's window.close(). It does nothing else with its page:
// no credential fill, no toolbar; Alt+Left and Alt+Right step through its own history.
//
// A page opening windows in a loop is held to MaxOpen popups open at once; every
// further window is refused (and logged) until one closes.
class PopupWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxOpen = 5;
    // The page's size when the page asked for none.
    static constexpr QSize DefaultPageSize {800, 600};

    // Makes every window that the view's pages open a popup window, closed with `owner`
    // (the main window) when it goes first.
    static void openWindowsOf(BrowserView *view, QWidget *owner);
    // How many popup windows are open.
    static int openCount();

    ~PopupWindow() override;

    BrowserView *web;

private:
    explicit PopupWindow(QWidget *owner);
    // Makes the page `pageGeometry` large and puts it there (screen coordinates), on the
    // screen: an empty geometry gives the default size below the opener's window.
    void placePage(const QRect &pageGeometry, const QWidget *opener);
    void updateCaption();

    SkinFrame *m_caption;

    static int s_openCount;
};
