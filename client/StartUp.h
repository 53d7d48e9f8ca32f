#pragma once

#include "net/AccountProtocol.h"

#include <memory>

class BrowserProfile;
class BrowserView;
class QWidget;

// What the client's start prepares around its window, step by step in the order main()
// calls them. The order matters: the environment is written and the fonts are set up on
// the main thread before any thread of the program or of the web engine starts, since
// neither setenv nor fontconfig's first set-up may run beside another thread.
namespace StartUp {

// First thing in main(), before the application object: a stop signal from here on asks
// for a normal close; the web engine's remote debugging stays closed (argc may shrink);
// the display platform is chosen; the web engine will share its drawing context with the
// widgets.
void prepareProcess(int &argc, char **argv);

// Once the application object exists, before anything else: the program's names and the
// fonts, set up on this thread before any thread of ours starts; and the system's proxy,
// for every request.
void prepareApplication();

// What begin() starts before the window is made.
struct Begun
{
    std::shared_ptr<BrowserProfile> profile; // held until the window has gone
    std::unique_ptr<AccountProtocol::StartedLogIn> logIn; // the stored member's, if any
};

// Starts what takes longest to get ready: the stored member's log-in is sent, and the web
// engine starts with the browser's profile on this thread while the account server
// answers. The site itself hears nothing until the window has the answer and it is yes.
Begun begin();

// The program's icon and the windows' look, once the log-in is out.
void applyLook();

// The start draws its pictures, styles and the page's first frames in memory it frees
// again, which the allocator keeps for itself unless told: a second after `view` has
// loaded its first page, that memory goes back to the system.
void releaseMemoryAfterFirstPage(BrowserView *view);
// ... and at the latest this long after `window` is shown, when no page loads.
void releaseMemoryAtTheLatest(QWidget *window);

} // namespace StartUp
