/*
 * Claims the notification name on the given bus connection and serves its calls through the
 * exported slots. Each Notify call is stored first, then handed to the test's callback, and only
 * then answered with an error, a held reply or an id. The signals for clicks and closings are sent
 * only when a test asks for them, with whatever id it passes.
 */
#include "tests/conversation/FakeNotificationService.h"

#include <QDBusMessage>

#include <utility>

namespace zav::test {

FakeNotificationService::FakeNotificationService(QDBusConnection connection, QStringList capabilities)
    : m_connection(std::move(connection))
    , m_capabilities(std::move(capabilities))
{
    // The object is exported before the name is claimed, so a caller that sees the name finds the
    // object there. If the export fails, the name is not requested.
    m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                               QDBusConnection::ExportAllSlots) &&
                   m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationService::~FakeNotificationService()
{
    m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

QStringList FakeNotificationService::GetCapabilities()
{
    ++m_capabilityQuestions;
    return m_capabilities;
}

quint32 FakeNotificationService::Notify(const QString& appName, quint32 replacesID, const QString& appIcon,
                                        const QString& summary, const QString& body, const QStringList& actions,
                                        const QVariantMap& hints, qint32 expireTimeout)
{
    m_received.append({appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout});
    if (m_onNotify)
        m_onNotify(m_received.last());
    // Failure is checked before holding, so an error goes out at once even while answers are held.
    // Qt ignores the value returned after sendErrorReply.
    if (m_failsNotifications) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("the notification could not be shown"));
        return static_cast<quint32>(m_received.size());
    }
    // The id is the count after appending: with two stored, the second call gets 2. Failed calls
    // use up a number too, and replacesID does not change the result.
    const auto id = static_cast<quint32>(m_received.size());
    if (m_holdsAnswers && calledFromDBus()) {
        // Keeps Qt from replying when the slot returns; the reply is built now because message()
        // is valid only during the call.
        setDelayedReply(true);
        m_heldAnswers.append(message().createReply(QVariantList{id}));
    }
    return id;
}

void FakeNotificationService::setHoldsAnswers(bool holds)
{
    m_holdsAnswers = holds;
    if (holds)
        return;
    // The exchange empties the list before sending, so no answer goes out twice.
    for (const QDBusMessage& answer : std::exchange(m_heldAnswers, {}))
        m_connection.send(answer);
}

void FakeNotificationService::invokeAction(quint32 id, const QString& actionKey)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_connection.send(signal);
}

void FakeNotificationService::closeNotification(quint32 id)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("NotificationClosed"));
    // The explicit quint32 matters: a plain int would change the signal's D-Bus signature.
    signal << id << quint32(2); // dismissed by the user
    m_connection.send(signal);
}

} // namespace zav::test

#include "moc_FakeNotificationService.cpp"
