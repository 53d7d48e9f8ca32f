#pragma once

#include <QWebEngineProfile>

#include <memory>

// The program's one browser profile, off the record: the home address carries the
// member's password, so nothing of a session (cache, cookies, storage, history) may
// reach the disk. What pages may do is pinned here instead of being left to the engine's
// defaults: no unknown address scheme is handed to another program, a file dropped on
// the page opens nothing, a local document reads neither other files nor other sites,
// and a page may not read the clipboard, bring its window forward or go full screen.
//
// Every view of the program holds it, the main window's and each popup's, so they share
// one session: a member logged in in one is logged in in all. It ends with the last view
// holding it, before the engine shuts down.
class BrowserProfile : public QWebEngineProfile
{
    Q_OBJECT

public:
    // The profile every view shares; made (with the engine prepared first) when no view
    // holds one.
    static std::shared_ptr<BrowserProfile> shared();

    ~BrowserProfile() override;

private:
    BrowserProfile();
};
