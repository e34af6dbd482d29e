#pragma once

#include "app/shell/UserNotification.h"

#include <functional>

namespace zav {

// The desktop's notification service as the program uses it: notifications are added
// and delivered at once; the outcome of adding is not reported.
class NotificationCenter {
public:
    // Decides how a notification is shown while the program is in front; it may be asked
    // on any thread and reads only the notification it is given.
    using WillPresent = std::function<NotificationPresentation(const UserNotification&)>;

    virtual ~NotificationCenter() = default;

    // Without a decision, notifications are shown in front as they are everywhere else.
    virtual void setWillPresent(WillPresent decide) = 0;

    virtual void add(const UserNotification& notification) = 0;

    // Asks the desktop for permission to show notifications; the answer is not reported.
    virtual void requestAuthorization() = 0;
};

} // namespace zav
