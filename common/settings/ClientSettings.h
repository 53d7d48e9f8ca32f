#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// One set of the member's credentials for the outside betting service. The PIN is held
// deciphered here; it is enciphered only on its way into the store.
struct CredentialSet
{
    QString inetId; // INET-ID
    QString subscriber; // subscriber number
    QString pars; // P-ARS number
    QString pin;

    // The voting pages need all four; an incomplete set opens nothing.
    bool isComplete() const;
    bool operator==(const CredentialSet &) const = default;
};

// What the member has told the client: the account and both credential sets with the
// one in use. The main window holds it; the wizard and the dialogs edit a copy and hand
// it back.
struct MemberSettings
{
    QString userName; // the mail address, which is the member's ID
    QString pass;
    CredentialSet set1;
    CredentialSet set2;
    int patMord = 1; // the set in use: 2 selects set 2, anything else set 1

    bool hasAccount() const { return !userName.isEmpty() && !pass.isEmpty(); }
    const CredentialSet &activeSet() const { return patMord == 2 ? set2 : set1; }
    bool operator==(const MemberSettings &) const = default;
};

// Where the main window stood when it last closed. Top and Left are absent when nothing
// was stored, so that the window centres itself on the screen it opens on.
struct WindowBounds
{
    std::optional<int> top;
    std::optional<int> left;
    int width = 0;
    int height = 0;
};

// The client's section of the settings store: the fifteen values, read in one pass at
// start and written in one pass at close, through one table of names and defaults.
struct ClientSettings
{
    WindowBounds bounds;
    MemberSettings member;

    static ClientSettings load(const SettingsStore &store);
    void save(SettingsStore &store) const;
};
