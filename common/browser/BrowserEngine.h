#pragma once

#include <QByteArray>

// What the program settles with the web engine before the engine starts.
//
// The engine opens a remote debugging port to anyone on the machine when it is asked to
// through its environment (QTWEBENGINE_REMOTE_DEBUGGING, or a --remote-debugging-* flag
// in QTWEBENGINE_CHROMIUM_FLAGS) or its own arguments (after --webEngineArgs). Through
// that port every page can be read, the home address with the member's password in it
// too. A member's build takes all of these away; a developer build configured with
// PELORIN_REMOTE_DEBUGGING=ON leaves them alone.
namespace BrowserEngine {

enum class RemoteDebugging
{
    Refused,
    Allowed
};

// What this build does with a request for remote debugging.
RemoteDebugging builtRemoteDebugging();

// Call first thing in main, before the application object exists: sets the engine's
// flags (see prepareEnvironment()) and removes the requests for remote debugging from the
// environment and from the arguments (argc shrinks), unless `debugging` allows them. What
// was removed is logged.
void prepare(int &argc, char **argv, RemoteDebugging debugging = builtRemoteDebugging());

// The engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) as the program runs the engine: those
// given, and the script engine asked to keep its heap small unless they say otherwise.
QByteArray engineFlags(const QByteArray &given);

// The same for the environment alone, with the answer given to prepare (the build's when
// it was not called). The browser's profile calls it before the engine starts, so a
// program that did not call prepare still keeps the port closed. Once the application
// object exists it also sets the engine's flags as engineFlags() gives them. It also
// presets what the engine adds to the environment as it starts
// (Platform::presetEngineEnvironment). The environment is written only where it changes: after prepare(), nothing is
// left to write, so no setenv runs beside the threads of the start (setenv is not thread-safe).
void prepareEnvironment();

} // namespace BrowserEngine
