#pragma once

#include "app/shell/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>
#include <QPromise>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QSystemTrayIcon;

namespace zav {

// Notifications through the desktop's org.freedesktop.Notifications service on D-Bus.
// When no service answers, or the service plays no sounds, the fallback is told.
class FreedesktopNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

    explicit FreedesktopNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                           QObject* parent = nullptr);

    void setFallback(Fallback fallback) override { m_fallback = std::move(fallback); }
    void setWillPresent(WillPresent decide) override { m_willPresent = std::move(decide); }
    // Whether the program is in front; by default whether one of its windows is active.
    void setIsInFront(std::function<bool()> isInFront) { m_isInFront = std::move(isInFront); }

    void add(const UserNotification& notification) override;
    // A notification has reached the desktop once the service has answered for it.
    QFuture<void> whenDelivered() override;
    // The freedesktop service needs no permission: there is nothing to ask.
    void requestAuthorization() override {}

    // How long a call may wait for the service before the fallback takes over.
    static constexpr int callTimeoutMilliseconds = 5000;

private:
    // What the service said it can do, of what matters here.
    struct Capabilities {
        bool bodyMarkup = false;
        bool sound = false;
    };

    void notify(const UserNotification& notification, Capabilities capabilities);
    void fallBack(const UserNotification& notification, Shortfall shortfall);
    // One added notification has been answered for, shown or not.
    void settleOne();

    QDBusConnection m_connection;
    std::optional<Capabilities> m_capabilities; // once known
    Fallback m_fallback;
    WillPresent m_willPresent;
    std::function<bool()> m_isInFront;
    // Notifications added and answered for, and those waiting for the answers up to a count.
    quint64 m_added = 0;
    quint64 m_settled = 0;
    std::vector<std::pair<quint64, QPromise<void>>> m_deliveryWaiters;
};

// Shows a notification in the tray icon's message balloon, its texts kept plain.
void showInTray(QSystemTrayIcon& tray, const UserNotification& notification);

} // namespace zav
