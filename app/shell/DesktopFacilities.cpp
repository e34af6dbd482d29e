#include "app/shell/DesktopFacilities.h"

#include <QApplication>
#include <QMenuBar>
#include <QSystemTrayIcon>

namespace zav {

DesktopFacilities DesktopFacilities::current()
{
    return {
        .hasSystemTray = [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
        // The platform looks for a global menu once, when its first menu bar is made, and keeps
        // the answer for the run.
        .hasGlobalMenuBar =
            [] {
                static const bool global = QMenuBar().isNativeMenuBar();
                return global;
            },
        .requestAttention = [](QWidget* window) { QApplication::alert(window); },
    };
}

} // namespace zav
