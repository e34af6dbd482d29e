#pragma once

namespace zav {

// Names the program to the desktop: its name, its desktop entry and its icon. No display
// name is set: X11 and Wayland desktops would show it after every window title, and each
// window already carries its whole title.
void applyApplicationIdentity();

} // namespace zav
