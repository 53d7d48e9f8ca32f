#pragma once

#include <QObject>

#include <memory>

// Held by a form around each request it waits for (usually through its client's wait
// guard, HttpClient::setWaitGuard(&InputGuard::hold)): while it lives the windows keep
// repainting and moving, but take no input. Clicks, keys, wheel turns and the like that
// arrive meanwhile are dropped, not replayed once the reply is in, so nothing is
// submitted twice; a window closed from its frame stays open under the waiting form;
// the pointer shows the busy cursor. Guards may nest.
class InputGuard : public QObject
{
public:
    InputGuard();
    ~InputGuard() override;

    InputGuard(const InputGuard &) = delete;
    InputGuard &operator=(const InputGuard &) = delete;

    // A guard for HttpClient::setWaitGuard: each wait of the form's requests holds one.
    static std::shared_ptr<void> hold();

    // True while any guard is held.
    static bool isActive();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
