#pragma once

#include "app/shell/UserNotification.h"

namespace zav {

// The desktop's notification service as the program uses it: notifications are added
// and delivered at once; the outcome of adding is not reported.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    virtual void add(const UserNotification& notification) = 0;

    // Asks the desktop for permission to show notifications; the answer is not reported.
    virtual void requestAuthorization() = 0;
};

} // namespace zav
