#pragma once

#include "app/shell/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace zav {

// Notifications through the desktop's org.freedesktop.Notifications service on D-Bus.
// When no service answers, or the service plays no sounds, the fallback is told. Each
// notification names the program's desktop entry and offers the default action, so that
// clicking it brings the program forward.
class FreedesktopNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

    explicit FreedesktopNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                           QObject* parent = nullptr);

    static inline const QString defaultAction = QStringLiteral("default");

    void setFallback(Fallback fallback) override { m_fallback = std::move(fallback); }
    void setOnActivated(std::function<void()> activated) override { m_onActivated = std::move(activated); }
    void setWillPresent(WillPresent decide) override { m_willPresent = std::move(decide); }
    // Whether the program is in front; by default whether one of its windows is active.
    void setIsInFront(std::function<bool()> isInFront) { m_isInFront = std::move(isInFront); }

    void add(const UserNotification& notification) override;
    // The freedesktop service needs no permission: there is nothing to ask.
    void requestAuthorization() override {}

    // How long a call may wait for the service before the fallback takes over.
    static constexpr int callTimeoutMilliseconds = 5000;

private slots:
    // The service's signals, about every program's notifications.
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    // What the service said it can do, of what matters here.
    struct Capabilities {
        bool bodyMarkup = false;
        bool sound = false;
    };

    void notify(const UserNotification& notification, Capabilities capabilities);
    void fallBack(const UserNotification& notification, Shortfall shortfall);

    QDBusConnection m_connection;
    std::optional<Capabilities> m_capabilities; // once known
    Fallback m_fallback;
    WillPresent m_willPresent;
    std::function<bool()> m_isInFront;
    std::function<void()> m_onActivated;
    // The service's ids of this program's notifications that it still shows.
    QSet<uint> m_shown;
};

// Shows a notification in the tray icon's message balloon, its texts kept plain.
void showInTray(QSystemTrayIcon& tray, const UserNotification& notification);

} // namespace zav
