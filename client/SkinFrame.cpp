/*
 * Builds a caption bar that replaces the system frame of a frameless window. install() strips the
 * window's type flags, makes it a top-level frameless window and stacks the frame above the body
 * in a vertical layout with a 1-pixel margin; PopupWindow::placePage counts that margin and the
 * caption's height when sizing a popup. Through an event filter on the window, the frame copies
 * the title, refreshes the buttons and system menu on each state change, and redraws the icon for
 * the window's pixel density. Caption presses go to the WindowDrag member, whose placement
 * callback snaps the window with snapped().
 */
#include "SkinFrame.h"

#include "SvgPictures.h"
#include "Texts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Drawn at IconSize inside the 24×24 icon label, which centres it.
const char IconFile[] = ":/assets/app-icon.svg";
constexpr QSize IconSize(18, 18);
constexpr QSize ButtonIconSize(16, 16);

// Resolves a bare file name such as "caption-close.svg" in the resource folder of the assets.
QString picture(const char *name)
{
    return QStringLiteral(":/assets/") + QLatin1String(name);
}

// Every caption button is 30×24 and takes no focus, so clicking one leaves the keyboard focus
// where it was; the tooltip and accessible name share the same text.
QToolButton *captionButton(QWidget *parent, const char *pictureName, const QString &name, const char *objectName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(SvgPictures::icon(picture(pictureName)));
    button->setIconSize(ButtonIconSize);
    button->setFixedSize(30, 24);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

} // namespace

SkinFrame *SkinFrame::install(QWidget *window, QWidget *body, Buttons buttons)
{
    // Only the window-type bits are replaced; the other flags survive. Qt::Window keeps a widget
    // with a parent, such as a popup with its owner, a top-level window. Changing the flags hides
    // a shown widget, so this must run before the window is shown.
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window | Qt::FramelessWindowHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    auto *frame = new SkinFrame(window, buttons);
    // The window must not have a layout yet: this layout holds the caption and the body.
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(frame);
    // Stretch 1 gives the body all the height beyond the caption's fixed 30 pixels.
    layout->addWidget(body, 1);
    window->setProperty("skinned", true);
    return frame;
}

SkinFrame::SkinFrame(QWidget *window, Buttons buttons)
    : QWidget(window)
    , m_window(window)
    , m_buttons(buttons)
    , m_drag(window)
{
    setObjectName(QStringLiteral("captionBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(30);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(24, 24);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setToolTip(Texts::frameSystemMenu());
    // The icon's presses and double-clicks are handled in eventFilter, not by the label.
    m_icon->installEventFilter(this);
    m_title = new QLabel(window->windowTitle(), this);
    m_title->setObjectName(QStringLiteral("captionTitle"));
    // Presses on the title fall through to this widget, so the caption can be dragged by its text
    // too.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 2, 0);
    layout->setSpacing(2);
    layout->addWidget(m_icon);
    layout->addWidget(m_title, 1);

    m_systemMenu = new QMenu(this);
    m_restoreAction = m_systemMenu->addAction(Texts::frameRestoreItem(), this, [this] { m_window->showNormal(); });
    m_minimizeAction = m_systemMenu->addAction(Texts::frameMinimizeItem(), m_window, &QWidget::showMinimized);
    m_maximizeAction = m_systemMenu->addAction(Texts::frameMaximizeItem(), m_window, &QWidget::showMaximized);
    m_systemMenu->addSeparator();
    QAction *close = m_systemMenu->addAction(Texts::frameCloseItem(), m_window, &QWidget::close);
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // The menu's items follow the same flags as the buttons. Restore is offered only when
    // maximizing is, and updateState decides which items are enabled.
    m_minimizeAction->setVisible(buttons.testFlag(Minimize));
    m_maximizeAction->setVisible(buttons.testFlag(Maximize));
    m_restoreAction->setVisible(buttons.testFlag(Maximize));

    // A button that is not asked for is never made, so its pointer stays null, and updateState
    // checks for that.
    if (buttons.testFlag(Minimize)) {
        m_minimize = captionButton(this, "caption-minimize.svg", Texts::frameMinimize(), "captionButton");
        connect(m_minimize, &QToolButton::clicked, m_window, &QWidget::showMinimized);
        layout->addWidget(m_minimize);
    }
    if (buttons.testFlag(Maximize)) {
        m_maximize = captionButton(this, "caption-maximize.svg", Texts::frameMaximize(), "captionButton");
        connect(m_maximize, &QToolButton::clicked, this, &SkinFrame::toggleMaximized);
        layout->addWidget(m_maximize);
    }
    m_close = captionButton(this, "caption-close.svg", Texts::closeButton(), "captionCloseButton");
    connect(m_close, &QToolButton::clicked, m_window, &QWidget::close);
    layout->addWidget(m_close);

    // Without a window manager nobody else answers these keys.
    auto *altF4 = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), m_window);
    altF4->setContext(Qt::WindowShortcut);
    connect(altF4, &QShortcut::activated, m_window, &QWidget::close);
    auto *altSpace = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), m_window);
    altSpace->setContext(Qt::WindowShortcut);
    // Opens the menu at the caption's lower-left corner, the same place as a click on the icon.
    connect(altSpace, &QShortcut::activated, this, [this] { popUpSystemMenu(mapToGlobal(QPoint(0, height()))); });

    // Dragged by its caption, it snaps to the edges of the screen under the pointer.
    m_drag.setPlacement([this](const QPoint &topLeft, const QPoint &pointer) {
        // Snaps to the screen under the pointer; when the pointer is over no screen, it uses the
        // window's own screen.
        QScreen *screen = QGuiApplication::screenAt(pointer);
        if (!screen)
            screen = m_window->screen();
        // Uses the window's outer size, so the edges that snap are the frame's edges.
        return snapped(topLeft, m_window->frameGeometry().size(), screen->availableGeometry());
    });

    m_window->installEventFilter(this);
    updateIcon();
    updateState();
}

bool SkinFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Returns the base result for the window's own events, so the window still receives them.
    if (watched == m_window) {
        if (event->type() == QEvent::WindowTitleChange)
            m_title->setText(m_window->windowTitle());
        else if (event->type() == QEvent::WindowStateChange)
            updateState();
        if (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal)
            updateIcon();
    } else if (watched == m_icon && event->type() == QEvent::MouseButtonPress) {
        popUpSystemMenu(mapToGlobal(QPoint(0, height())));
        // Consumed, so the label does nothing more with the press.
        return true;
    } else if (watched == m_icon && event->type() == QEvent::MouseButtonDblClick) {
        // A double-click on the icon closes the window.
        m_window->close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SkinFrame::updateState()
{
    const bool maximized = m_window->isMaximized();
    // Restore is enabled whenever the window is not in its normal state, for example when it is
    // minimized from a maximized state.
    m_restoreAction->setEnabled(maximized || m_window->isMinimized());
    m_maximizeAction->setEnabled(!maximized);
    m_minimizeAction->setEnabled(!m_window->isMinimized());
    if (m_maximize) {
        const QString name = maximized ? Texts::frameRestore() : Texts::frameMaximize();
        // The one button switches between its maximize and restore pictures and names.
        m_maximize->setIcon(SvgPictures::icon(picture(maximized ? "caption-restore.svg" : "caption-maximize.svg")));
        m_maximize->setToolTip(name);
        m_maximize->setAccessibleName(name);
    }
}

// Drawn from the artwork at the pixel density of the screen the window is on, so that it
// stays sharp on a screen that scales.
void SkinFrame::updateIcon()
{
    const qreal ratio = m_window->devicePixelRatioF();
    // The pixmap is already at this density, so it is not replaced. A window shown again on the
    // same screen keeps its icon.
    if (!m_icon->pixmap().isNull() && qFuzzyCompare(m_icon->pixmap().devicePixelRatio(), ratio))
        return;
    m_icon->setPixmap(SvgPictures::pixmap(QLatin1String(IconFile), IconSize, ratio));
}

void SkinFrame::toggleMaximized()
{
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void SkinFrame::popUpSystemMenu(const QPoint &globalPos)
{
    // Refreshed first, so the enabled items match the window at the moment the menu opens.
    updateState();
    m_systemMenu->popup(globalPos);
}

QPoint SkinFrame::snapped(const QPoint &topLeft, const QSize &size, const QRect &area)
{
    QPoint p = topLeft;
    // The left and top edges are tested first. With SnapDistance 10, an area from x 0 to 1919 and
    // a width of 800, x=7 snaps to 0. At x=1115 the right edge is 1914, 5 pixels short of 1919, so
    // x becomes 1919−800+1=1120. The −1 and +1 are needed because right() and bottom() are
    // inclusive.
    if (qAbs(p.x() - area.left()) <= SnapDistance)
        p.setX(area.left());
    else if (qAbs(p.x() + size.width() - 1 - area.right()) <= SnapDistance)
        p.setX(area.right() - size.width() + 1);
    if (qAbs(p.y() - area.top()) <= SnapDistance)
        p.setY(area.top());
    else if (qAbs(p.y() + size.height() - 1 - area.bottom()) <= SnapDistance)
        p.setY(area.bottom() - size.height() + 1);
    return p;
}

void SkinFrame::mousePressEvent(QMouseEvent *event)
{
    // A maximized window is not dragged; the press then goes to QWidget like a press that the drag
    // declines.
    if (!m_window->isMaximized() && m_drag.press(event))
        return;
    QWidget::mousePressEvent(event);
}

void SkinFrame::mouseMoveEvent(QMouseEvent *event)
{
    // A move with no drag under way goes on to QWidget.
    if (!m_drag.move(event))
        QWidget::mouseMoveEvent(event);
}

void SkinFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // Every release reaches the drag, ending any drag in progress, and also reaches QWidget.
    m_drag.release(event);
    QWidget::mouseReleaseEvent(event);
}

void SkinFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a left double-click toggles, and only on a frame that offers maximize; every
    // double-click stops here.
    if (event->button() == Qt::LeftButton && m_buttons.testFlag(Maximize))
        toggleMaximized();
}

void SkinFrame::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu opens at the pointer, wherever the caption was right-clicked.
    popUpSystemMenu(event->globalPos());
}
