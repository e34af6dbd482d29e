#pragma once

#include "app/preferences/MacPreferences.h"
#include "app/shell/NotificationCenter.h"

#include <functional>
#include <memory>
#include <mutex>

namespace zav {

// Raises the notification for a new incoming message as the signed-in account's local
// preferences say: whether to notify at all and whether to play a sound. It never shows
// the message text. The preferences copy may be written and read from any thread.
//
// What the desktop's notification service cannot do, the program does itself: a
// notification it could not show goes elsewhere (the tray's message balloon, where there
// is a tray), and the sound a notification carries plays whether or not it was shown.
class NotificationManager {
public:
    using ShowElsewhere = std::function<void(const UserNotification&)>;
    using PlaySound = std::function<void()>;

    static inline const QString title = QStringLiteral("New Murvale message");
    static inline const QString body = QStringLiteral("Open Murvale to read the message.");

    // Posts through the desktop's notification service.
    NotificationManager();
    explicit NotificationManager(std::unique_ptr<NotificationCenter> center);

    NotificationCenter& center() { return *m_center; }

    MacPreferences preferences() const;
    void setPreferences(const MacPreferences& preferences);

    // Set on the main thread; unset, a notification that could not be shown is dropped and
    // a sound the service did not play stays silent.
    void setShowElsewhere(ShowElsewhere show) { m_showElsewhere = std::move(show); }
    void setPlaySound(PlaySound play) { m_playSound = std::move(play); }
    // Called when the user clicks one of the notifications.
    void setOnActivated(std::function<void()> activated) { m_center->setOnActivated(std::move(activated)); }

    // One notification for a new message from uin, shown under displayName (the
    // contact's label, or empty when there is no contact).
    void notifyIncomingMessage(const QString& displayName, quint64 uin);
    // Finishes once every notification raised so far has reached the desktop. Main thread.
    QFuture<void> whenDelivered() { return m_center->whenDelivered(); }

    // While the program is in front a notification is still shown: as a banner, with its
    // sound when it carries one.
    static NotificationPresentation presentationInFront(const UserNotification& notification);

private:
    void makeUpFor(const UserNotification& notification, NotificationCenter::Shortfall shortfall);

    std::unique_ptr<NotificationCenter> m_center;
    ShowElsewhere m_showElsewhere;
    PlaySound m_playSound;
    mutable std::mutex m_lock; // guards m_preferences only
    MacPreferences m_preferences;
};

} // namespace zav
