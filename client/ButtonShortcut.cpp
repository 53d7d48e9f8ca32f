#include "ButtonShortcut.h"

#include <QAbstractButton>
#include <QEvent>

ButtonShortcut::ButtonShortcut(const QList<QKeySequence> &keys, QAbstractButton *button, QWidget *window)
    : QShortcut(window)
    , m_watched(button)
    , m_button(button)
{
    setKeys(keys);
    setContext(Qt::WindowShortcut);
    setEnabled(button->isEnabled());
    // Pressed as a click is, so the key runs the button's own handler.
    connect(this, &QShortcut::activated, button, &QAbstractButton::click);
    button->installEventFilter(this);
}

bool ButtonShortcut::eventFilter(QObject *watched, QEvent *event)
{
    // Whoever turns the button on or off turns its keys with it.
    if (event->type() == QEvent::EnabledChange && watched == m_watched && m_button)
        setEnabled(m_button->isEnabled());
    return false;
}
