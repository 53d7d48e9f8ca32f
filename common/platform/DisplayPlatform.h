#pragma once

// What the display lets the programs do with their own windows. On X11 and on Windows a
// program places, fades and raises its windows itself. A native Wayland client can do
// none of that: the compositor places every window, moves one when asked to during a
// press of the mouse, and has no notion of a whole window's opacity.
namespace Platform {

// False where a program cannot move its own top-level windows (native Wayland): the
// compositor places them, and a drag by the caption is handed over to the compositor.
bool canPlaceWindows();

// False where a top-level window cannot be made translucent (native Wayland): a fade
// becomes a plain show or hide.
bool canFadeWindows();

} // namespace Platform
