#include "app/shell/NotificationPoster.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>

namespace zav {

NotificationPoster::NotificationPoster(QDBusConnection connection, QObject* context, SettledReported settled,
                                       std::function<void()> activated, const async::Clock& clock)
    : m_connection(std::move(connection))
    , m_context(context)
    , m_settledReported(std::move(settled))
    , m_activated(std::move(activated))
    , m_clock(clock)
{
}

void NotificationPoster::listen()
{
    m_connection.connect(serviceName, objectPath, serviceName, QStringLiteral("ActionInvoked"), this,
                         SLOT(actionInvoked(uint, QString)));
    m_connection.connect(serviceName, objectPath, serviceName, QStringLiteral("NotificationClosed"), this,
                         SLOT(notificationClosed(uint, uint)));
    auto* watcher =
        new QDBusServiceWatcher(serviceName, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { serviceOwnerChanged(newOwner); });
}

QString NotificationPoster::plainBody(const UserNotification& notification)
{
    if (notification.subtitle.isEmpty())
        return notification.body;
    return notification.subtitle + QLatin1Char('\n') + notification.body;
}

void NotificationPoster::post(const QList<UserNotification>& notifications, const QString& desktopEntry,
                              quint64 reportsHandled)
{
    forgetHandled(reportsHandled);
    useDesktopEntry(desktopEntry);
    if (serviceFailedRecently()) {
        // Answered for without the service: each reaches the user once its fallback has run.
        for (const UserNotification& notification : notifications)
            settle(notification, ++m_posted, NotificationCenter::Shortfall::notShown);
        return;
    }
    if (m_capabilities) {
        for (const UserNotification& notification : notifications)
            notify(notification, *m_capabilities, ++m_posted);
        return;
    }
    // A service that reads markup in the body must get names like "<b>" escaped, one that
    // does not must get them as they are; and a service without sounds leaves the sound to
    // the program. Ask which kind this one is, once: what is added while the question is out
    // waits for its answer.
    const bool asking = !m_awaitingCapabilities.isEmpty();
    if (!asking)
        m_awaitingCapabilitiesFrom = m_posted + 1;
    m_awaitingCapabilities.append(notifications);
    m_posted += quint64(notifications.size());
    if (asking)
        return;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(ask, callTimeoutMilliseconds), this);
    const quint64 ownerChanges = m_ownerChanges;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ownerChanges](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QList<UserNotification> waiting = std::exchange(m_awaitingCapabilities, {});
        quint64 sequence = m_awaitingCapabilitiesFrom;
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError()) {
            for (const UserNotification& notification : waiting)
                settle(notification, sequence++, NotificationCenter::Shortfall::notShown);
            serviceFailed(ownerChanges);
            return;
        }
        m_capabilities = Capabilities{.bodyMarkup = reply.value().contains(QStringLiteral("body-markup")),
                                      .sound = reply.value().contains(QStringLiteral("sound"))};
        for (const UserNotification& notification : waiting)
            notify(notification, *m_capabilities, sequence++);
    });
}

void NotificationPoster::notify(const UserNotification& notification, Capabilities capabilities, quint64 sequence)
{
    if (m_callsInFlight >= maximumCallsInFlight || !m_awaitingRoom.empty()) {
        m_awaitingRoom.push_back({notification, capabilities, sequence});
        return;
    }
    send(notification, capabilities, sequence);
}

quint64 NotificationPoster::deliveredCount(quint64 reportsHandled)
{
    forgetHandled(reportsHandled);
    quint64 firstWaiting = m_posted + 1;
    if (!m_awaitingRoom.empty())
        firstWaiting = std::min(firstWaiting, m_awaitingRoom.front().sequence);
    if (!m_awaitingCapabilities.isEmpty())
        firstWaiting = std::min(firstWaiting, m_awaitingCapabilitiesFrom);
    // Answered for in an order of their own: a failure may come while earlier ones wait.
    for (const auto& [report, sequence] : m_awaitingFallback)
        firstWaiting = std::min(firstWaiting, sequence);
    return firstWaiting - 1;
}

void NotificationPoster::send(const UserNotification& notification, Capabilities capabilities, quint64 sequence)
{
    ++m_callsInFlight;
    static const QStringList actions{defaultAction, QStringLiteral("Open Murvale")};
    // The service shows the title as plain text and one body under it.
    const QString body = plainBody(notification);
    const bool serviceSounds = notification.playsSound && capabilities.sound;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("Notify"));
    call << QStringLiteral("Murvale") << quint32(0) << QString() << notification.title
         << (capabilities.bodyMarkup ? body.toHtmlEscaped() : body) << actions
         << (serviceSounds ? m_soundHints : m_silentHints) << qint32(-1);

    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, sequence, serviceSounds,
             ownerChanges = m_ownerChanges](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                --m_callsInFlight;
                if (done->isError()) {
                    settle(notification, sequence, NotificationCenter::Shortfall::notShown);
                    serviceFailed(ownerChanges);
                } else {
                    m_shown.insert(QDBusPendingReply<uint>(*done).value());
                    settle(notification, sequence,
                           notification.playsSound && !serviceSounds
                               ? std::optional(NotificationCenter::Shortfall::shownWithoutSound)
                               : std::nullopt);
                }
                while (m_callsInFlight < maximumCallsInFlight && !m_awaitingRoom.empty()) {
                    const AwaitingRoom next = std::move(m_awaitingRoom.front());
                    m_awaitingRoom.pop_front();
                    send(next.notification, next.capabilities, next.sequence);
                }
            });
}

void NotificationPoster::useDesktopEntry(const QString& desktopEntry)
{
    if (!m_soundHints.isEmpty() && m_hintsFor == desktopEntry)
        return;
    m_hintsFor = desktopEntry;
    QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")}};
    if (!desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    m_soundHints = hints;
    m_soundHints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    m_silentHints = hints;
    m_silentHints.insert(QStringLiteral("suppress-sound"), true);
}

bool NotificationPoster::serviceFailedRecently()
{
    if (m_retryAt && m_clock.now() >= *m_retryAt)
        m_retryAt.reset();
    return m_retryAt.has_value();
}

void NotificationPoster::serviceFailed(quint64 ownerChangesAtCall)
{
    // The service may have gone or been replaced: whichever answers next is asked again.
    m_capabilities.reset();
    // A service that has come since the call was made is not the one that failed.
    if (m_ownerChanges != ownerChangesAtCall && m_serviceOwned)
        return;
    // Each further call would wait for the same failure (a service that cannot start is
    // started anew for every call): what waits for room goes to the fallback now, and so does
    // what comes, for a while.
    m_retryAt = m_clock.now() + retryAfterFailure;
    while (!m_awaitingRoom.empty()) {
        settle(m_awaitingRoom.front().notification, m_awaitingRoom.front().sequence,
               NotificationCenter::Shortfall::notShown);
        m_awaitingRoom.pop_front();
    }
}

// A service that comes anew counts its notifications anew: the ids kept name none of its.
// Whatever failed was another owner, or none: the next notification tries again.
void NotificationPoster::serviceOwnerChanged(const QString& newOwner)
{
    m_shown.clear();
    ++m_ownerChanges;
    m_serviceOwned = !newOwner.isEmpty();
    m_retryAt.reset();
}

void NotificationPoster::actionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != defaultAction || !m_shown.contains(id))
        return;
    QMetaObject::invokeMethod(m_context, [activated = m_activated] { activated(); }, Qt::QueuedConnection);
}

void NotificationPoster::notificationClosed(uint id, uint)
{
    m_shown.remove(id);
}

// What the service answered in one turn of this thread goes back together.
void NotificationPoster::settle(const UserNotification& notification, quint64 sequence,
                                std::optional<NotificationCenter::Shortfall> shortfall)
{
    if (m_settled.isEmpty())
        QMetaObject::invokeMethod(this, &NotificationPoster::reportSettled, Qt::QueuedConnection);
    m_settled.append(sequence);
    if (shortfall)
        m_shortfalls.append({notification, *shortfall});
    if (shortfall == NotificationCenter::Shortfall::notShown)
        m_awaitingFallback.emplace_back(m_reportsSent + 1, sequence);
}

void NotificationPoster::reportSettled()
{
    ++m_reportsSent;
    QMetaObject::invokeMethod(
        m_context,
        [report = m_settledReported, settled = std::exchange(m_settled, {}),
         shortfalls = std::exchange(m_shortfalls, {})] { report(settled, shortfalls); },
        Qt::QueuedConnection);
}

void NotificationPoster::forgetHandled(quint64 reportsHandled)
{
    while (!m_awaitingFallback.empty() && m_awaitingFallback.front().first <= reportsHandled)
        m_awaitingFallback.pop_front();
}

} // namespace zav

#include "moc_NotificationPoster.cpp"
