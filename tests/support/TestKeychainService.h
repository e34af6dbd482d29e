#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariantList>

namespace zav::test {

// Calls the session bus's Secret Service directly, as the tests that look at its items do.
QDBusMessage callSecretService(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments);

// A Secret Service name of the test's own, so tests running side by side never share a
// keyring item.
QString uniqueKeychainService();

// Removes every item kept under a name uniqueKeychainService() gave out in this process;
// the test main calls it once the tests have run. Left behind, the items would pile up in a
// keyring that runs the suites many times over, and the keyring, which rewrites its whole
// file on every change, would grow slower with each.
void removeUniqueKeychainServiceItems();

} // namespace zav::test
