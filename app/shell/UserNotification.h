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

} // namespace zav
