#pragma once

#include "app/shell/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace zav {

// Notifications through the desktop's org.freedesktop.Notifications service on D-Bus.
// When no service answers, the notification goes to the fallback instead (the tray
// icon's message balloon in the program).
class FreedesktopNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    using Fallback = std::function<void(const UserNotification&)>;

    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

    explicit FreedesktopNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                           QObject* parent = nullptr);

    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    void setWillPresent(WillPresent decide) override { m_willPresent = std::move(decide); }
    // Whether the program is in front; by default whether one of its windows is active.
    void setIsInFront(std::function<bool()> isInFront) { m_isInFront = std::move(isInFront); }

    void add(const UserNotification& notification) override;
    // The freedesktop service needs no permission: there is nothing to ask.
    void requestAuthorization() override {}

    // How long a call may wait for the service before the fallback takes over.
    static constexpr int callTimeoutMilliseconds = 5000;

private:
    void notify(const UserNotification& notification, bool bodyMarkup);
    void fallBack(const UserNotification& notification);

    QDBusConnection m_connection;
    std::optional<bool> m_bodyMarkup; // the service's "body-markup" capability, once known
    Fallback m_fallback;
    WillPresent m_willPresent;
    std::function<bool()> m_isInFront;
};

// Shows a notification in the tray icon's message balloon, its texts kept plain.
void showInTray(QSystemTrayIcon& tray, const UserNotification& notification);

} // namespace zav
