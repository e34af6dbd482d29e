#pragma once

#include <functional>

class QWidget;

namespace zav {

// What the desktop offers the program outside its own windows: a system tray for the
// status item and a global menu bar for the main menu. Plain window managers and many
// desktops have neither. Each answer is asked for when it matters, since a tray may come or
// go while the program runs; tests give answers of their own.
struct DesktopFacilities {
    std::function<bool()> hasSystemTray;
    std::function<bool()> hasGlobalMenuBar;
    // Asks the window manager to draw the user's eye to a window (its urgency hint) until
    // the window is activated. Unset: nothing is asked.
    std::function<void(QWidget* window)> requestAttention;

    // Neither a global menu bar nor a tray menu shows the main menu: the program's windows
    // must carry it.
    bool windowsCarryMainMenu() const { return !hasSystemTray() && !hasGlobalMenuBar(); }

    // The answers of the desktop the program runs on.
    static DesktopFacilities current();
};

} // namespace zav
