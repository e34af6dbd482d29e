#include "app/shell/DesktopFacilities.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QSystemTrayIcon>

namespace zav {

namespace {

constexpr qint64 trayAnswerLifetimeMilliseconds = 500;

} // namespace

DesktopFacilities DesktopFacilities::current()
{
    return {
        // Asking waits on the display server; a burst of messages that no notification service
        // shows asks once per message, so an answer is kept for a moment.
        .hasSystemTray =
            [] {
                static QElapsedTimer asked;
                static bool available = false;
                if (!asked.isValid() || asked.elapsed() >= trayAnswerLifetimeMilliseconds) {
                    available = QSystemTrayIcon::isSystemTrayAvailable();
                    asked.start();
                }
                return available;
            },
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
