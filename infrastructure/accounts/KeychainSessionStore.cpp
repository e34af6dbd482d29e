/*
 * Puts the blocking SessionTokenKeychain calls behind futures: each operation hands one task to
 * the executor, and the task's result or exception reaches the caller through the future.
 */
#include "infrastructure/accounts/KeychainSessionStore.h"

#include "infrastructure/accounts/SecretServiceKeychain.h"

namespace zav {

KeychainSessionStore::KeychainSessionStore(QString service)
    : KeychainSessionStore(std::move(service), std::make_shared<SecretServiceKeychain>())
{
}

KeychainSessionStore::KeychainSessionStore(QString service, std::shared_ptr<KeychainBackend> backend)
    : m_keychain(std::make_shared<SessionTokenKeychain>(std::move(service), std::move(backend)))
{
}

QFuture<void> KeychainSessionStore::save(QString token, quint64 uin)
{
    // The task shares ownership of the keychain and holds its own token, since it may run after
    // this call has returned.
    return m_executor.run([keychain = m_keychain, token = std::move(token), uin] { keychain->save(token, uin); });
}

QFuture<std::optional<QString>> KeychainSessionStore::token(quint64 uin)
{
    return m_executor.run([keychain = m_keychain, uin] { return keychain->token(uin); });
}

QFuture<void> KeychainSessionStore::delete_(quint64 uin)
{
    return m_executor.run([keychain = m_keychain, uin] { keychain->delete_(uin); });
}

QFuture<void> KeychainSessionStore::deleteIfMatches(quint64 uin, QString token)
{
    // Comparison and deletion share one task, so a save queued on this store cannot slip in
    // between them.
    return m_executor.run(
        [keychain = m_keychain, uin, token = std::move(token)] { keychain->deleteIfMatches(uin, token); });
}

} // namespace zav
