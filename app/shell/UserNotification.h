#pragma once

#include <QString>

namespace zav {

// One notification as the program describes it; each desktop presents it its own way.
// Every text is plain text.
struct UserNotification {
    QString identifier; // unique per notification, so none replaces another
    QString title;
    QString subtitle;
    QString body;
    bool playsSound = false;
    friend bool operator==(const UserNotification&, const UserNotification&) = default;
};

// How a notification is shown while the program is in front. No banner: it is not shown
// at all. A sound plays only for a notification that carries one.
struct NotificationPresentation {
    bool banner = false;
    bool sound = false;
    friend bool operator==(const NotificationPresentation&, const NotificationPresentation&) = default;
};

} // namespace zav
