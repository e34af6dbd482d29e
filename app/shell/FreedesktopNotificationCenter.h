#pragma once

#include "app/shell/NotificationCenter.h"
#include "app/shell/NotificationPoster.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <deque>
#include <functional>
#include <set>
#include <utility>

class QSystemTrayIcon;

namespace zav {

// Notifications through the desktop's org.freedesktop.Notifications service on D-Bus.
// When no service answers, or the service plays no sounds, the fallback is told; after a
// failure, at once for a while (see NotificationPoster). Each
// notification names the program's desktop entry and offers the default action, so that
// clicking it brings the program forward.
//
// Every notification is its own call to the service, and building a call costs more than
// handling the message it announces: the calls are made on a thread of their own, in the
// order the notifications were added. The notifications added in one turn of the event loop
// go there together, and the answers come back together.
class FreedesktopNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    // The clock tells when a service that failed is tried again; it must outlive the center.
    explicit FreedesktopNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                           const async::Clock& clock = async::systemClock(),
                                           QObject* parent = nullptr);
    ~FreedesktopNotificationCenter() override;

    void setFallback(Fallback fallback) override { m_fallback = std::move(fallback); }
    void setOnActivated(std::function<void()> activated) override { m_onActivated = std::move(activated); }
    void setWillPresent(WillPresent decide) override { m_willPresent = std::move(decide); }
    // Whether the program is in front; by default whether one of its windows is active.
    void setIsInFront(std::function<bool()> isInFront) { m_isInFront = std::move(isInFront); }

    void add(const UserNotification& notification) override;
    // A notification has reached the desktop once the service has shown it, or once its
    // fallback has run; as the center goes, also once it was handed to the service.
    QFuture<void> whenDelivered() override;
    // The freedesktop service needs no permission: there is nothing to ask.
    void requestAuthorization() override {}

private:
    void postAdded();
    void settle(const QList<quint64>& settled, const QList<NotificationPoster::ShortfallReport>& shortfalls);
    void deliveredThrough(quint64 count);
    void finishDeliveryWaiters();

    QThread m_thread;
    NotificationPoster* m_poster; // lives on m_thread
    QList<UserNotification> m_added; // in this turn, not yet handed to the poster
    Fallback m_fallback;
    WillPresent m_willPresent;
    std::function<bool()> m_isInFront;
    std::function<void()> m_onActivated;
    // Notifications added; of those, how many from the first have reached the desktop, and
    // the places of those past them that have too. The service may answer out of order, and
    // a notification answered for without it at once may overtake those still on their way.
    quint64 m_addedCount = 0;
    quint64 m_deliveredCount = 0;
    std::set<quint64> m_deliveredAhead;
    // The poster's reports handled so far: their fallbacks have run.
    quint64 m_reportsHandled = 0;
    // Waits for every notification up to a count, in the order of their counts.
    std::deque<std::pair<quint64, QPromise<void>>> m_deliveryWaiters;
};

// Shows a notification in the tray icon's message balloon, its texts kept plain.
void showInTray(QSystemTrayIcon& tray, const UserNotification& notification);

} // namespace zav
