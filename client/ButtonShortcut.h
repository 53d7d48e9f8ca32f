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
    // Compared as it is: the button may be in its destructor when its last events come,
    // when nothing of it but its address may be touched.
    const QObject *m_watched;
    QPointer<QAbstractButton> m_button;
};
