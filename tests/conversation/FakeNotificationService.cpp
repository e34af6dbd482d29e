#include "tests/conversation/FakeNotificationService.h"

namespace zav::test {

FakeNotificationService::FakeNotificationService(QDBusConnection connection, QStringList capabilities)
    : m_connection(std::move(connection))
    , m_capabilities(std::move(capabilities))
{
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
    return m_capabilities;
}

quint32 FakeNotificationService::Notify(const QString& appName, quint32 replacesID, const QString& appIcon,
                                        const QString& summary, const QString& body, const QStringList& actions,
                                        const QVariantMap& hints, qint32 expireTimeout)
{
    m_received.append({appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout});
    if (m_onNotify)
        m_onNotify(m_received.last());
    return static_cast<quint32>(m_received.size());
}

} // namespace zav::test

#include "moc_FakeNotificationService.cpp"
