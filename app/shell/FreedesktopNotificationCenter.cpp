#include "app/shell/FreedesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
    ++m_added;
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
            settleOne();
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
    const bool serviceSounds = notification.playsSound && capabilities.sound;
    if (serviceSounds)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("Notify"));
    call << QStringLiteral("Murvale") << quint32(0) << QString() << notification.title
         << (capabilities.bodyMarkup ? body.toHtmlEscaped() : body) << QStringList() << hints << qint32(-1);

    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, serviceSounds](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (done->isError()) {
                    // The service may have gone or been replaced: ask again next time.
                    m_capabilities.reset();
                    fallBack(notification, Shortfall::notShown);
                } else if (notification.playsSound && !serviceSounds) {
                    fallBack(notification, Shortfall::shownWithoutSound);
                }
                settleOne();
            });
}

QFuture<void> FreedesktopNotificationCenter::whenDelivered()
{
    if (m_settled == m_added)
        return QtFuture::makeReadyFuture();
    QPromise<void> promise;
    promise.start();
    QFuture<void> delivered = promise.future();
    m_deliveryWaiters.emplace_back(m_added, std::move(promise));
    return delivered;
}

void FreedesktopNotificationCenter::settleOne()
{
    ++m_settled;
    // The service answers in the order it was asked, so counting answers will do.
    std::erase_if(m_deliveryWaiters, [this](std::pair<quint64, QPromise<void>>& waiter) {
        if (waiter.first > m_settled)
            return false;
        waiter.second.finish();
        return true;
    });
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
