#pragma once

#include <QList>
#include <QPointer>
#include <QShortcut>

class QAbstractButton;

// Keys that press a button of the window, in force exactly while the button is
// enabled. While it is not, the keys are not the window's: they reach the widget that
// has the focus (the page, say), as if the window had no such keys.
class ButtonShortcut : public QShortcut
{
    Q_OBJECT

public:
    ButtonShortcut(const QList<QKeySequence> &keys, QAbstractButton *button, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractButton> m_button;
};
