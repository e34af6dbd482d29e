/*
 * Queues each saved-accounts operation on the serial executor and returns its future at once; the
 * tasks own their arguments and share ownership of the file object, so they need nothing from the
 * caller while waiting.
 */
#include "infrastructure/accounts/AccountRegistry.h"

namespace zav {

// The default path is looked up here on the constructing thread, so its error is thrown directly
// and not through a future.
AccountRegistry::AccountRegistry(std::optional<QString> filePath, AccountRegistryFile::Clock clock)
    : m_file(std::make_shared<AccountRegistryFile>(filePath ? *filePath : AccountRegistryFile::defaultFilePath(),
                                                   std::move(clock)))
{
}

QFuture<AccountRegistryState> AccountRegistry::load()
{
    return m_executor.run([file = m_file] { return file->load(); });
}

QFuture<AccountRegistryState> AccountRegistry::remember(quint64 uin, QString displayName, bool makeActive)
{
    return m_executor.run([file = m_file, uin, displayName = std::move(displayName), makeActive] {
        return file->remember(uin, displayName, makeActive);
    });
}

QFuture<AccountRegistryState> AccountRegistry::setActive(std::optional<quint64> uin)
{
    return m_executor.run([file = m_file, uin] { return file->setActive(uin); });
}

QFuture<AccountRegistryState> AccountRegistry::remove(quint64 uin)
{
    return m_executor.run([file = m_file, uin] { return file->remove(uin); });
}

} // namespace zav
