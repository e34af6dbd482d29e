#pragma once

#include "app/shell/NotificationCenter.h"
#include "platform/async/Clock.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace zav {

// Talks to the desktop's org.freedesktop.Notifications service on a thread of its own: asks
// once what the service can do, then posts each notification in order. It keeps the ids of
// the notifications the service shows and hears their clicks here, where the replies that
// carry those ids arrive too, so a click can never overtake its notification's id.
// What the service could not do, and the clicks that count, go back to the context object's
// thread.
//
// A service that failed (one installed to start on demand that cannot start, one that stopped
// answering) is not called again until its owner changes or a while has passed: meanwhile every
// notification goes to the fallback at once, instead of each waiting for another failed try.
class NotificationPoster final : public QObject {
    Q_OBJECT

public:
    using ShortfallReport = std::pair<UserNotification, NotificationCenter::Shortfall>;
    // The notifications answered for (shown or not) since the last report, by their places
    // among those posted (from 1), and what the service could not do for them.
    using SettledReported =
        std::function<void(const QList<quint64>& settled, const QList<ShortfallReport>& shortfalls)>;

    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString defaultAction = QStringLiteral("default");
    // How long a call may wait for the service before the fallback takes over.
    static constexpr int callTimeoutMilliseconds = 5000;
    // A bus refuses calls past its limit of unanswered ones per connection, which a bus
    // started without the session's configuration keeps far below a burst of messages; the
    // notifications past this many wait here, in order, for answers.
    static constexpr int maximumCallsInFlight = 64;
    // How long the fallback takes over after the service failed, unless its owner changes.
    static constexpr std::chrono::seconds retryAfterFailure{30};

    // Both callbacks run on context's thread, and only while context lives. The clock tells
    // when a failed service is tried again; it must outlive the poster.
    NotificationPoster(QDBusConnection connection, QObject* context, SettledReported settled,
                       std::function<void()> activated, const async::Clock& clock);

    // The notification's texts under its title as one plain body: the subtitle, then the body.
    static QString plainBody(const UserNotification& notification);

    // Subscribes to the service's signals and to its coming and going. Called on the poster's
    // own thread: each subscription asks the bus, and the first window should not wait for it.
    void listen();

    // desktopEntry: the program's desktop entry, as the main thread knows it now.
    // reportsHandled: how many reports of settled notifications the context has handled.
    void post(const QList<UserNotification>& notifications, const QString& desktopEntry, quint64 reportsHandled);

    // How many of the notifications posted, from the first, have reached the desktop, once
    // the context has handled reportsHandled reports: handed to the service, or answered for
    // without it in a report handled, whose fallback has therefore run. The others still wait
    // here, or wait for their fallback in a report not handled yet.
    quint64 deliveredCount(quint64 reportsHandled);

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

    // A notification waiting for room, with its place among those posted (from 1).
    struct AwaitingRoom {
        UserNotification notification;
        Capabilities capabilities;
        quint64 sequence;
    };

    void notify(const UserNotification& notification, Capabilities capabilities, quint64 sequence);
    void send(const UserNotification& notification, Capabilities capabilities, quint64 sequence);
    void useDesktopEntry(const QString& desktopEntry);
    // Whether the service failed a short while ago, its owner unchanged since.
    bool serviceFailedRecently();
    // A call made when the owner had changed ownerChangesAtCall times has failed.
    void serviceFailed(quint64 ownerChangesAtCall);
    void serviceOwnerChanged(const QString& newOwner);
    // The service has answered for a notification; what it could not do, if anything.
    void settle(const UserNotification& notification, quint64 sequence,
                std::optional<NotificationCenter::Shortfall> shortfall);
    void reportSettled();
    // Forgets the notifications answered for without the service whose reports are handled.
    void forgetHandled(quint64 reportsHandled);

    QDBusConnection m_connection;
    QObject* m_context;
    SettledReported m_settledReported;
    std::function<void()> m_activated;
    const async::Clock& m_clock;
    std::optional<Capabilities> m_capabilities; // once known
    // Notifications posted so far; those waiting for the capabilities follow one another
    // from m_awaitingCapabilitiesFrom on.
    quint64 m_posted = 0;
    QList<UserNotification> m_awaitingCapabilities;
    quint64 m_awaitingCapabilitiesFrom = 0;
    int m_callsInFlight = 0;
    std::deque<AwaitingRoom> m_awaitingRoom;
    QString m_hintsFor;
    QVariantMap m_soundHints;
    QVariantMap m_silentHints;
    // Answered for in this turn of the thread, not yet reported.
    QList<quint64> m_settled;
    QList<ShortfallReport> m_shortfalls;
    quint64 m_reportsSent = 0;
    // Notifications not shown, whose fallback runs only once the context handles the report
    // that carries them: that report's number (from 1) and the notification's place.
    std::deque<std::pair<quint64, quint64>> m_awaitingFallback;
    // The service's ids of this program's notifications that it still shows.
    QSet<uint> m_shown;
    // Until when the fallback takes over after a failure.
    std::optional<async::Clock::TimePoint> m_retryAt;
    // Owner changes heard of so far, and whether the service has an owner since the last one.
    quint64 m_ownerChanges = 0;
    bool m_serviceOwned = false;
};

} // namespace zav
