#include "app/shell/FreedesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <optional>
#include <utility>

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

// Talks to the service on the center's own thread: asks once what the service can do, then
// posts each notification, and hands what the service could not do back to the center.
class FreedesktopNotificationCenter::Poster final : public QObject {
public:
    Poster(QDBusConnection connection, FreedesktopNotificationCenter* center)
        : m_connection(std::move(connection))
        , m_center(center)
    {
    }

    void post(const QList<UserNotification>& notifications)
    {
        if (m_capabilities) {
            for (const UserNotification& notification : notifications)
                notify(notification, *m_capabilities);
            return;
        }
        // A service that reads markup in the body must get names like "<b>" escaped, one
        // that does not must get them as they are; and a service without sounds leaves the
        // sound to the program. Ask which kind this one is, once: what is added while the
        // question is out waits for its answer.
        const bool asking = !m_awaitingCapabilities.isEmpty();
        m_awaitingCapabilities.append(notifications);
        if (asking)
            return;
        const QDBusMessage ask =
            QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("GetCapabilities"));
        auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(ask, callTimeoutMilliseconds), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QList<UserNotification> waiting = std::exchange(m_awaitingCapabilities, {});
            const QDBusPendingReply<QStringList> reply = *call;
            if (reply.isError()) {
                for (const UserNotification& notification : waiting)
                    fallBack(notification, Shortfall::notShown);
                return;
            }
            m_capabilities = Capabilities{.bodyMarkup = reply.value().contains(QStringLiteral("body-markup")),
                                          .sound = reply.value().contains(QStringLiteral("sound"))};
            for (const UserNotification& notification : waiting)
                notify(notification, *m_capabilities);
        });
    }

private:
    // What the service said it can do, of what matters here.
    struct Capabilities {
        bool bodyMarkup = false;
        bool sound = false;
    };

    void notify(const UserNotification& notification, Capabilities capabilities)
    {
        const QString body = plainBody(notification);
        const bool serviceSounds = notification.playsSound && capabilities.sound;
        QDBusMessage call =
            QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("Notify"));
        call << QStringLiteral("Murvale") << quint32(0) << QString() << notification.title
             << (capabilities.bodyMarkup ? body.toHtmlEscaped() : body) << QStringList()
             << (serviceSounds ? soundHints() : silentHints()) << qint32(-1);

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
                });
    }

    static const QVariantMap& soundHints()
    {
        static const QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                                       {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
        return hints;
    }

    static const QVariantMap& silentHints()
    {
        static const QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                                       {QStringLiteral("suppress-sound"), true}};
        return hints;
    }

    // The shortfalls of one turn of this thread go back together.
    void fallBack(const UserNotification& notification, Shortfall shortfall)
    {
        if (m_shortfalls.isEmpty())
            QMetaObject::invokeMethod(this, [this] { reportShortfalls(); }, Qt::QueuedConnection);
        m_shortfalls.append({notification, shortfall});
    }

    void reportShortfalls()
    {
        // Bound to the center: dropped if the center is gone by the time it would run.
        QMetaObject::invokeMethod(
            m_center,
            [center = m_center, shortfalls = std::exchange(m_shortfalls, {})] { center->reportShortfalls(shortfalls); },
            Qt::QueuedConnection);
    }

    QDBusConnection m_connection;
    FreedesktopNotificationCenter* m_center;
    std::optional<Capabilities> m_capabilities; // once known
    QList<UserNotification> m_awaitingCapabilities;
    QList<ShortfallReport> m_shortfalls;
};

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_poster(new Poster(std::move(connection), this))
    , m_isInFront(&applicationIsActive)
{
    m_thread.setObjectName(QStringLiteral("notifications"));
    m_poster->moveToThread(&m_thread);
    m_thread.start();
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter()
{
    // Taken apart on its own thread, with the calls it still waits for.
    QMetaObject::invokeMethod(m_poster, [poster = m_poster] { delete poster; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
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
    if (m_added.isEmpty())
        QMetaObject::invokeMethod(this, &FreedesktopNotificationCenter::postAdded, Qt::QueuedConnection);
    m_added.append(notification);
}

void FreedesktopNotificationCenter::postAdded()
{
    QMetaObject::invokeMethod(
        m_poster, [poster = m_poster, added = std::exchange(m_added, {})] { poster->post(added); },
        Qt::QueuedConnection);
}

void FreedesktopNotificationCenter::reportShortfalls(const QList<ShortfallReport>& shortfalls)
{
    if (!m_fallback)
        return;
    for (const auto& [notification, shortfall] : shortfalls)
        m_fallback(notification, shortfall);
}

void showInTray(QSystemTrayIcon& tray, const UserNotification& notification)
{
    // The balloon shows its message as plain text: every character as it is.
    tray.showMessage(notification.title, plainBody(notification), QSystemTrayIcon::Information);
}

} // namespace zav

#include "moc_FreedesktopNotificationCenter.cpp"
