#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace zav::test {

// Stands in for the desktop's notification service on a test bus: records every
// notification it is sent and answers with the capabilities it was given.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received {
        QString appName;
        quint32 replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 expireTimeout = 0;
    };

    FakeNotificationService(QDBusConnection connection, QStringList capabilities);
    ~FakeNotificationService() override;

    bool isRegistered() const { return m_registered; }
    const QList<Received>& received() const { return m_received; }
    int capabilityQuestions() const { return m_capabilityQuestions; }

    // As the service tells every program on the bus: the user clicked an action of the
    // notification with this id (Notify answers 1 for the first, 2 for the second…), or the
    // notification went.
    void invokeAction(quint32 id, const QString& actionKey);
    void closeNotification(quint32 id);
    // Called with each notification as it is received, before the service answers.
    void setOnNotify(std::function<void(const Received&)> onNotify) { m_onNotify = std::move(onNotify); }
    // Answers every notification from now on with an error, as a service that has broken does.
    void failNotifications() { m_failsNotifications = true; }
    // While true, notifications are recorded but not answered, as by a desktop that takes its
    // time; false answers those held, in order.
    void setHoldsAnswers(bool holds);

public slots:
    QStringList GetCapabilities();
    quint32 Notify(const QString& appName, quint32 replacesID, const QString& appIcon, const QString& summary,
                   const QString& body, const QStringList& actions, const QVariantMap& hints, qint32 expireTimeout);

private:
    QDBusConnection m_connection;
    QStringList m_capabilities;
    QList<Received> m_received;
    int m_capabilityQuestions = 0;
    std::function<void(const Received&)> m_onNotify;
    bool m_failsNotifications = false;
    bool m_holdsAnswers = false;
    QList<QDBusMessage> m_heldAnswers;
    bool m_registered = false;
};

} // namespace zav::test
