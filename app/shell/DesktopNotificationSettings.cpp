/*
 * Picks the program that opens the desktop's notification settings, going only by the environment
 * passed in and a fixed table. Desktop names are tried in the order the environment lists them,
 * each against the table from top to bottom, and the first entry whose program is found wins.
 * Nothing is started here: the caller gets a path and its arguments.
 */
#include "app/shell/DesktopNotificationSettings.h"

#include <QDir>
#include <QStandardPaths>

namespace zav {

namespace {

struct KnownSettings {
    const char* desktop;
    const char* program;
    // Null for a program that is started without arguments.
    const char* argument;
};

// The same desktop may name itself in several ways ("ubuntu:GNOME"); a desktop listed twice
// tries its newer program first.
const KnownSettings knownSettings[] = {
    {"GNOME", "gnome-control-center", "notifications"},
    {"Unity", "gnome-control-center", "notifications"},
    {"KDE", "systemsettings", "kcm_notifications"},
    {"KDE", "systemsettings5", "kcm_notifications"},
    {"XFCE", "xfce4-notifyd-config", nullptr},
    {"X-Cinnamon", "cinnamon-settings", "notifications"},
    {"MATE", "mate-notification-properties", nullptr},
    {"LXQt", "lxqt-config-notificationd", nullptr},
};

} // namespace

std::optional<NotificationSettingsProgram> notificationSettingsProgram(const QProcessEnvironment& environment)
{
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Qt searches the process's own PATH when this list is empty.
    const QStringList searchPath =
        environment.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& desktop : desktops) {
        for (const KnownSettings& known : knownSettings) {
            if (desktop.compare(QLatin1String(known.desktop), Qt::CaseInsensitive) != 0)
                continue;
            // A missing program only moves the search on: under KDE without systemsettings, the
            // next row tries systemsettings5.
            const QString path = QStandardPaths::findExecutable(QLatin1String(known.program), searchPath);
            if (path.isEmpty())
                continue;
            QStringList arguments;
            if (known.argument)
                arguments.append(QLatin1String(known.argument));
            return NotificationSettingsProgram{path, arguments};
        }
    }
    return std::nullopt;
}

} // namespace zav
