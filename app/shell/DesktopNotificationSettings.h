#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace zav {

// A desktop's own program for its notification settings, as found on the PATH.
struct NotificationSettingsProgram {
    QString path;
    QStringList arguments;
    bool operator==(const NotificationSettingsProgram&) const = default;
};

// Where the desktop named by XDG_CURRENT_DESKTOP lets the user decide how notifications
// appear: Linux desktops show a program's notifications without asking it for permission.
// Nothing when the desktop is not one of the known ones or its settings program is missing.
std::optional<NotificationSettingsProgram> notificationSettingsProgram(const QProcessEnvironment& environment);

} // namespace zav
