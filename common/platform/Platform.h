#pragma once

#include <QString>

class QUrl;

// Everything the programs need of the operating system, one facade for all of them.
// Each OS has its own implementation file, chosen by the build: callers never #ifdef.
namespace Platform {

// Opens a page in the user's own web browser. The result is not the caller's concern.
void openUrlOutside(const QUrl &url);

// Starts a program of the installation, detached, with `workingFolder` as its current
// folder. False when it is missing or could not be started.
bool startProgram(const QString &program, const QString &workingFolder);

// The user's application-data folder (the shell's application-data folder on Windows,
// $XDG_DATA_HOME here), without a trailing separator.
QString applicationDataFolder();

// A folder for this user's lock files and local sockets that no other user can plant
// anything in or read anything from: the user's runtime folder when it is such a folder,
// else one of this user's own under the temporary folder, made private and checked the
// same way (created 0700, owned by this user, open to nobody else, not a link). Empty,
// with the reason in the log, when neither can be had.
QString privateRuntimeFolder();

// The environment the web engine would add to as it starts, set beforehand to the values it
// would give, before any thread runs: the engine's own write then finds them in place and
// changes nothing beside the threads reading the environment. Only what is not set already.
void presetEngineEnvironment();

// Hands the memory the program has freed back to the system; the allocator would keep it
// for itself otherwise. A few milliseconds; for a moment after a burst of work. The
// allocator's own thresholds are never set: any threshold set by hand would end glibc's
// moving ones for the rest of the day (mallopt(3)).
void releaseFreedMemory();

// The file name of a sibling program of ours ("Pelorin" here, "Pelorin.exe" on Windows).
QString executableName(const QString &baseName);

// Before the application object: in a Wayland session with XWayland, run as an X client.
void chooseDisplayPlatform();

} // namespace Platform
