#include "InputGuard.h"

#include "Closing.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

namespace {

int g_held = 0;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

InputGuard::InputGuard()
{
    ++g_held;
    // On the application object, so that every window's input passes here first.
    QCoreApplication::instance()->installEventFilter(this);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

InputGuard::~InputGuard()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    --g_held;
}

std::shared_ptr<void> InputGuard::hold()
{
    return std::make_shared<InputGuard>();
}

bool InputGuard::isActive()
{
    return g_held > 0;
}

bool InputGuard::eventFilter(QObject *, QEvent *event)
{
    // A window closed from its frame mid-request would close under the waiting form. Once
    // the program is closing, the dialogs are closed as cancelled, the waiting one too.
    if (event->type() == QEvent::Close && event->spontaneous())
        return !Closing::isUnderWay();
    return isUserInput(event->type());
}
