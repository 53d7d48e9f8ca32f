#include "PopupWindow.h"

#include "Application.h"
#include "BrowserView.h"
#include "Logging.h"
#include "SkinFrame.h"
#include "SvgPictures.h"
#include "Texts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineHistory>

int PopupWindow::s_openCount = 0;

void PopupWindow::openWindowsOf(BrowserView *view, QWidget *owner)
{
    view->setWindowOpener(
        [view, owner = QPointer<QWidget>(owner)](const QUrl &url, const QRect &requestedGeometry) -> BrowserView * {
            if (s_openCount >= MaxOpen) {
                // The address without its query, which may hold the member's account.
                qCWarning(lcClient) << "popup window refused:" << MaxOpen << "are open already; asked for"
                                    << loggableUrl(url);
                return nullptr;
            }
            auto *popup = new PopupWindow(owner);
            popup->placePage(requestedGeometry, view->window());
            popup->show();
            // Its own pages open their windows the same way, closed with the same owner.
            openWindowsOf(popup->web, owner);
            return popup->web;
        });
}

int PopupWindow::openCount()
{
    return s_openCount;
}

PopupWindow::PopupWindow(QWidget *owner)
    : QWidget(owner)
{
    ++s_openCount;
    setObjectName(QStringLiteral("PopupWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(SvgPictures::icon(QStringLiteral(":/assets/app-icon.svg")));

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("body"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    web = new BrowserView(body);
    web->setObjectName(QStringLiteral("web"));
    layout->addWidget(web);
    m_caption = SkinFrame::install(this, body, SkinFrame::Minimize | SkinFrame::Maximize);

    QWebEnginePage *page = web->page();
    connect(page, &QWebEnginePage::titleChanged, this, &PopupWindow::updateCaption);
    connect(page, &QWebEnginePage::urlChanged, this, &PopupWindow::updateCaption);
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    // A page that moves or resizes its own window (window.resizeTo) stays on the screen.
    connect(page, &QWebEnginePage::geometryChangeRequested, this,
            [this](const QRect &pageGeometry) { placePage(pageGeometry, this); });
    connect(web, &BrowserView::reloadRequested, this, [page] { page->triggerAction(QWebEnginePage::Reload); });

    auto key = [this](QKeySequence sequence, auto handler) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, guarded(handler));
    };
    key(QKeySequence(Qt::ALT | Qt::Key_Left), [this] {
        if (web->history()->canGoBack())
            web->GoBack();
    });
    key(QKeySequence(Qt::ALT | Qt::Key_Right), [this] {
        if (web->history()->canGoForward())
            web->GoForward();
    });
    updateCaption();
}

PopupWindow::~PopupWindow()
{
    --s_openCount;
}

void PopupWindow::updateCaption()
{
    // The engine gives the address as the title of a page without one.
    const QString title = web->page()->title();
    setWindowTitle(title.isEmpty() ? Texts::productTitle() : title);
}

void PopupWindow::placePage(const QRect &pageGeometry, const QWidget *opener)
{
    // The frame's border and caption bar around the page.
    const QMargins margins = layout()->contentsMargins();
    const QPoint pageOffset(margins.left(), margins.top() + m_caption->minimumHeight());
    const QSize extra(margins.left() + margins.right(), pageOffset.y() + margins.bottom());
    const QScreen *screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();

    const QSize pageSize = pageGeometry.isEmpty() ? DefaultPageSize : pageGeometry.size();
    QRect window(QPoint(), (pageSize + extra).boundedTo(available.size()).expandedTo(QSize(200, 150)));
    // Where the page asked to be; otherwise a step down and to the right of the window
    // that opened it. Either way on the screen. (The engine gives the corner as 0,0 when
    // the page named only a size, so left=0,top=0 reads as no place asked for.)
    if (!pageGeometry.isEmpty() && !pageGeometry.topLeft().isNull())
        window.moveTopLeft(pageGeometry.topLeft() - pageOffset);
    else if (opener)
        window.moveTopLeft(opener->frameGeometry().topLeft() + QPoint(30, 30));
    else
        window.moveCenter(available.center());
    window.moveRight(std::min(window.right(), available.right()));
    window.moveBottom(std::min(window.bottom(), available.bottom()));
    window.moveLeft(std::max(window.left(), available.left()));
    window.moveTop(std::max(window.top(), available.top()));
    setGeometry(window);
}
