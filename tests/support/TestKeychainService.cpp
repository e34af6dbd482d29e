/*
 * Hands out random service names, remembers them, and later deletes the keyring items filed under
 * them over D-Bus. Tests take names while they run; the cleanup takes the whole list at the end,
 * searches for each name and deletes what it finds. A mutex guards the list.
 */
#include "tests/support/TestKeychainService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QUuid>

#include <utility>

namespace zav::test {
namespace {

QMutex namesLock;
QStringList givenNames;

} // namespace

QDBusMessage callSecretService(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    // Blocks until the reply; a failure comes back as an error message, so the caller checks its
    // type.
    return QDBusConnection::sessionBus().call(call);
}

QString uniqueKeychainService()
{
    const QString name = QStringLiteral("net.zav2.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QMutexLocker locked(&namesLock);
    givenNames.append(name);
    return name;
}

void removeUniqueKeychainServiceItems()
{
    QStringList names;
    {
        const QMutexLocker locked(&namesLock);
        // Taking the list empties it, so a second cleanup has nothing to do, and the lock is free
        // again before the slow bus calls.
        names = std::exchange(givenNames, {});
    }
    if (names.isEmpty() || !QDBusConnection::sessionBus().isConnected())
        return;
    // The keychain library keeps the service name in the item's "server" attribute.
    using Attributes = QMap<QString, QString>;
    // Qt can put this map type into a message only once it is registered.
    qDBusRegisterMetaType<Attributes>();
    for (const QString& name : names) {
        const QDBusMessage search = callSecretService(
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("SearchItems"), {QVariant::fromValue(Attributes{{QStringLiteral("server"), name}})});
        // A failed search gives up on this name alone.
        if (search.type() != QDBusMessage::ReplyMessage)
            continue;
        for (const QVariant& paths : search.arguments()) { // unlocked items, then locked ones
            for (const QDBusObjectPath& item : qdbus_cast<QList<QDBusObjectPath>>(paths))
                callSecretService(item.path(), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Delete"),
                                  {});
        }
    }
}

} // namespace zav::test
