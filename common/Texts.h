#pragma once

#include <QString>

// What the programs say to the member, in one place: every message a window shows is
// written here, so that the wording can be read and changed without reading the code
// that decides when it shows. Lower layers report what happened; the windows pick the
// text from here.
namespace Texts {

// The product's name as the member knows it: the main window's caption and every
// message's heading.
QString productTitle();

// ---- Start-up and main window
QString dataFolderFailed();
QString accountRefused(const QString &userName);
QString settingsNotSaved(const QString &location);
QString votingSetIncomplete();

// ---- Account settings
QString settingsAccountRefused();

} // namespace Texts
