#pragma once

#include "app/shell/UserNotification.h"

#include <QFuture>

#include <functional>

namespace zav {

// The desktop's notification service as the program uses it: notifications are added
// and delivered at once. Only what the service could not do is reported back.
class NotificationCenter {
public:
    // Decides how a notification is shown while the program is in front; it may be asked
    // on any thread and reads only the notification it is given.
    using WillPresent = std::function<NotificationPresentation(const UserNotification&)>;

    // What the service could not do for a notification: show it at all (there is no
    // service, or it failed), or play the sound the notification carries (a service that
    // plays no sounds).
    enum class Shortfall { notShown, shownWithoutSound };
    using Fallback = std::function<void(const UserNotification&, Shortfall)>;

    virtual ~NotificationCenter() = default;

    // Without a decision, notifications are shown in front as they are everywhere else.
    virtual void setWillPresent(WillPresent decide) = 0;

    virtual void add(const UserNotification& notification) = 0;

    // Finishes once every notification added so far has reached the desktop, or has been
    // made up for by the fallback (which has run by then). A center that hands them over at
    // once is always there. As a center goes, a wait for what it had handed to the desktop
    // finishes, and a wait for anything it still held back, or whose fallback has not run,
    // ends cancelled: that never reaches the user.
    virtual QFuture<void> whenDelivered() { return QtFuture::makeReadyFuture(); }

    // Told, on the main thread, of every shortfall, so that the program can make up for it.
    virtual void setFallback(Fallback fallback) = 0;

    // Told, on the main thread, when the user clicks one of the program's notifications.
    virtual void setOnActivated(std::function<void()> activated) = 0;

    // Asks the desktop for permission to show notifications; the answer is not reported.
    virtual void requestAuthorization() = 0;
};

} // namespace zav
