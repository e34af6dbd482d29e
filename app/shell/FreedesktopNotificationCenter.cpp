#include "app/shell/FreedesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPointer>
#include <QSystemTrayIcon>

namespace zav {

namespace {

// The service shows the summary as plain text and one body under it.
QString plainBody(const UserNotification& notification)
{
    if (notification.subtitle.isEmpty())
        return notification.body;
    return notification.subtitle + QLatin1Char('\n') + notification.body;
}

bool applicationIsActive()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_isInFront(&applicationIsActive)
{
    m_connection.connect(serviceName, objectPath, serviceName, QStringLiteral("ActionInvoked"), this,
                         SLOT(actionInvoked(uint, QString)));
    m_connection.connect(serviceName, objectPath, serviceName, QStringLiteral("NotificationClosed"), this,
                         SLOT(notificationClosed(uint, uint)));
    // A service that comes anew counts its notifications anew: the ids kept name none of its.
    auto* watcher = new QDBusServiceWatcher(serviceName, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { m_shown.clear(); });
}

void FreedesktopNotificationCenter::add(const UserNotification& given)
{
    // The service shows every notification as a banner whether the program is in front or
    // not, so the decision for the program in front is applied here, before posting.
    UserNotification notification = given;
    if (m_willPresent && m_isInFront && m_isInFront()) {
        const NotificationPresentation presentation = m_willPresent(notification);
        if (!presentation.banner)
            return;
        notification.playsSound = notification.playsSound && presentation.sound;
    }
    if (m_capabilities) {
        notify(notification, *m_capabilities);
        return;
    }
    // A service that reads markup in the body must get names like "<b>" escaped, one that
    // does not must get them as they are; and a service without sounds leaves the sound to
    // the program. Ask which kind this one is, once.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(ask, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError()) {
            fallBack(notification, Shortfall::notShown);
            return;
        }
        m_capabilities = Capabilities{.bodyMarkup = reply.value().contains(QStringLiteral("body-markup")),
                                      .sound = reply.value().contains(QStringLiteral("sound"))};
        notify(notification, *m_capabilities);
    });
}

void FreedesktopNotificationCenter::notify(const UserNotification& notification, Capabilities capabilities)
{
    const QString body = plainBody(notification);
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    const bool serviceSounds = notification.playsSound && capabilities.sound;
    if (serviceSounds)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("Notify"));
    call << QStringLiteral("Murvale") << quint32(0) << QString() << notification.title
         << (capabilities.bodyMarkup ? body.toHtmlEscaped() : body)
         << QStringList{defaultAction, QStringLiteral("Open Murvale")} << hints << qint32(-1);

    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, serviceSounds](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (done->isError()) {
                    // The service may have gone or been replaced: ask again next time.
                    m_capabilities.reset();
                    fallBack(notification, Shortfall::notShown);
                    return;
                }
                m_shown.insert(QDBusPendingReply<uint>(*done).value());
                if (notification.playsSound && !serviceSounds)
                    fallBack(notification, Shortfall::shownWithoutSound);
            });
}

void FreedesktopNotificationCenter::actionInvoked(uint id, const QString& actionKey)
{
    if (actionKey == defaultAction && m_shown.contains(id) && m_onActivated)
        m_onActivated();
}

void FreedesktopNotificationCenter::notificationClosed(uint id, uint)
{
    m_shown.remove(id);
}

void FreedesktopNotificationCenter::fallBack(const UserNotification& notification, Shortfall shortfall)
{
    if (m_fallback)
        m_fallback(notification, shortfall);
}

void showInTray(QSystemTrayIcon& tray, const UserNotification& notification)
{
    // The balloon shows its message as plain text: every character as it is.
    tray.showMessage(notification.title, plainBody(notification), QSystemTrayIcon::Information);
}

} // namespace zav

#include "moc_FreedesktopNotificationCenter.cpp"
