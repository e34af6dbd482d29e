#pragma once

#include "infrastructure/accounts/KeychainBackend.h"
#include "infrastructure/accounts/SessionStoreError.h"
#include "infrastructure/accounts/SessionTokenKeychain.h"
#include "platform/async/SerialExecutor.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace zav {

// The session token of each account, kept in the desktop Secret Service. An actor: every
// operation runs on the store's own executor, one at a time, and the returned future
// carries the result or the SessionStoreError.
class KeychainSessionStore {
public:
    // The service name under which the application keeps its session tokens.
    static inline const QString applicationService = QStringLiteral("net.zav2.macos.session");

    // On the desktop Secret Service.
    explicit KeychainSessionStore(QString service);
    // On another keychain backend.
    KeychainSessionStore(QString service, std::shared_ptr<KeychainBackend> backend);

    KeychainSessionStore(const KeychainSessionStore&) = delete;
    KeychainSessionStore& operator=(const KeychainSessionStore&) = delete;

    const QString& service() const { return m_keychain->service(); }

    QFuture<void> save(QString token, quint64 uin);
    QFuture<std::optional<QString>> token(quint64 uin);
    QFuture<void> delete_(quint64 uin);
    QFuture<void> deleteIfMatches(quint64 uin, QString token);

private:
    // Declared before the executor, which finishes its queued work before the keychain goes.
    std::shared_ptr<SessionTokenKeychain> m_keychain;
    async::SerialExecutor m_executor;
};

} // namespace zav
