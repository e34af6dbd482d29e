/*
 * Turns an incoming message into a notification and makes up for what the notification center
 * could not do. The preferences decide first whether one is raised and whether it carries a sound;
 * the center then takes it, and reports a shortfall back through the fallback set in the
 * constructor. Only the preferences are shared under the lock.
 */
#include "app/shell/NotificationManager.h"

#include "app/shell/FreedesktopNotificationCenter.h"

#include <QUuid>

namespace zav {

NotificationManager::NotificationManager()
    : NotificationManager(std::make_unique<FreedesktopNotificationCenter>())
{
}

NotificationManager::NotificationManager(std::unique_ptr<NotificationCenter> center)
    : m_center(std::move(center))
    , m_preferences(MacPreferences::defaults())
{
    m_center->setWillPresent(&NotificationManager::presentationInFront);
    m_center->setFallback([this](const UserNotification& notification, NotificationCenter::Shortfall shortfall) {
        makeUpFor(notification, shortfall);
    });
}

// A notification that was not shown goes elsewhere and also plays its sound; one shown without
// sound only plays it.
void NotificationManager::makeUpFor(const UserNotification& notification, NotificationCenter::Shortfall shortfall)
{
    if (shortfall == NotificationCenter::Shortfall::notShown && m_showElsewhere)
        m_showElsewhere(notification);
    if (notification.playsSound && m_playSound)
        m_playSound();
}

NotificationPresentation NotificationManager::presentationInFront(const UserNotification& notification)
{
    return {.banner = true, .sound = notification.playsSound};
}

MacPreferences NotificationManager::preferences() const
{
    const std::lock_guard guard(m_lock);
    return m_preferences;
}

void NotificationManager::setPreferences(const MacPreferences& preferences)
{
    const std::lock_guard guard(m_lock);
    m_preferences = preferences;
}

void NotificationManager::notifyIncomingMessage(const QString& displayName, quint64 uin)
{
    bool show = false;
    bool sound = false;
    {
        // Both decisions come from one state of the preferences, and the lock is released before
        // the center is called.
        const std::lock_guard guard(m_lock);
        show = m_preferences.showMessageNotifications;
        sound = m_preferences.isEnabled(MacPreferenceOption::eventSounds) &&
                m_preferences.isEnabled(MacPreferenceOption::messageSound);
    }
    if (!show)
        return;

    UserNotification notification;
    // The fresh UUID keeps two messages from the same uin apart.
    notification.identifier = QStringLiteral("message-%1-%2")
                                  .arg(uin)
                                  .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    notification.title = title;
    // With no name, uin 42 is shown as "UIN 42".
    notification.subtitle = displayName.isEmpty() ? QStringLiteral("UIN %1").arg(uin) : displayName;
    notification.body = body;
    notification.playsSound = sound;
    m_center->add(notification);
}

} // namespace zav
