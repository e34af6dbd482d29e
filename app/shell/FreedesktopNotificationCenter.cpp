#include "app/shell/FreedesktopNotificationCenter.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>

namespace zav {

namespace {

bool applicationIsActive()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection connection, const async::Clock& clock,
                                                             QObject* parent)
    : QObject(parent)
    , m_poster(new NotificationPoster(
          std::move(connection), this,
          [this](const QList<quint64>& settled, const QList<NotificationPoster::ShortfallReport>& shortfalls) {
              settle(settled, shortfalls);
          },
          [this] {
              if (m_onActivated)
                  m_onActivated();
          },
          clock))
    , m_isInFront(&applicationIsActive)
{
    m_thread.setObjectName(QStringLiteral("notifications"));
    m_poster->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_poster, &NotificationPoster::listen, Qt::QueuedConnection);
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter()
{
    // Taken apart on its own thread, with the calls it still waits for.
    quint64 delivered = 0;
    QMetaObject::invokeMethod(
        m_poster,
        [poster = m_poster, reportsHandled = m_reportsHandled, &delivered] {
            delivered = poster->deliveredCount(reportsHandled);
            delete poster;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // What was handed to the service reaches the desktop whatever becomes of the program, so
    // the waits for it end as delivered. What still waited here never will, nor will what
    // was answered for without the service while its fallback waited for this thread: those
    // waits end cancelled as their promises go.
    deliveredThrough(delivered);
    finishDeliveryWaiters();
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
    ++m_addedCount;
}

QFuture<void> FreedesktopNotificationCenter::whenDelivered()
{
    if (m_deliveredCount == m_addedCount)
        return QtFuture::makeReadyFuture();
    // Asked after every message: nothing added since the last question, the same answer.
    if (!m_deliveryWaiters.empty() && m_deliveryWaiters.back().first == m_addedCount)
        return m_deliveryWaiters.back().second.future();
    QPromise<void> promise;
    promise.start();
    QFuture<void> delivered = promise.future();
    m_deliveryWaiters.emplace_back(m_addedCount, std::move(promise));
    return delivered;
}

void FreedesktopNotificationCenter::postAdded()
{
    QMetaObject::invokeMethod(
        m_poster,
        [poster = m_poster, added = std::exchange(m_added, {}), entry = QGuiApplication::desktopFileName(),
         reportsHandled = m_reportsHandled] { poster->post(added, entry, reportsHandled); },
        Qt::QueuedConnection);
}

void FreedesktopNotificationCenter::settle(const QList<quint64>& settled,
                                           const QList<NotificationPoster::ShortfallReport>& shortfalls)
{
    ++m_reportsHandled;
    if (m_fallback) {
        for (const auto& [notification, shortfall] : shortfalls)
            m_fallback(notification, shortfall);
    }
    for (const quint64 sequence : settled)
        m_deliveredAhead.insert(sequence);
    deliveredThrough(m_deliveredCount);
    finishDeliveryWaiters();
}

void FreedesktopNotificationCenter::deliveredThrough(quint64 count)
{
    m_deliveredCount = std::max(m_deliveredCount, count);
    auto next = m_deliveredAhead.begin();
    while (next != m_deliveredAhead.end() && *next <= m_deliveredCount + 1) {
        m_deliveredCount = std::max(m_deliveredCount, *next);
        next = m_deliveredAhead.erase(next);
    }
}

void FreedesktopNotificationCenter::finishDeliveryWaiters()
{
    // Asked for in the order of the counts they wait for.
    while (!m_deliveryWaiters.empty() && m_deliveryWaiters.front().first <= m_deliveredCount) {
        m_deliveryWaiters.front().second.finish();
        m_deliveryWaiters.pop_front();
    }
}

void showInTray(QSystemTrayIcon& tray, const UserNotification& notification)
{
    // The balloon shows its message as plain text: every character as it is.
    tray.showMessage(notification.title, NotificationPoster::plainBody(notification), QSystemTrayIcon::Information);
}

} // namespace zav

#include "moc_FreedesktopNotificationCenter.cpp"
