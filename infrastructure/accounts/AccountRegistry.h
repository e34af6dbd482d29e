#pragma once

#include "infrastructure/accounts/AccountRegistryError.h"
#include "infrastructure/accounts/AccountRegistryFile.h"
#include "infrastructure/accounts/AccountRegistryState.h"
#include "platform/async/SerialExecutor.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace zav {

// Which accounts have signed in on this computer, and which one is active. An actor:
// every operation reads and rewrites the saved-accounts file on the registry's own
// executor, one at a time, so changes made through one registry never overwrite each
// other. The futures carry the new state or the error (see AccountRegistryFile).
class AccountRegistry {
public:
    // The file at the given path, or at AccountRegistryFile::defaultFilePath(), which may
    // throw FileSystemError.
    explicit AccountRegistry(std::optional<QString> filePath = std::nullopt,
                             AccountRegistryFile::Clock clock = &Date::now);

    AccountRegistry(const AccountRegistry&) = delete;
    AccountRegistry& operator=(const AccountRegistry&) = delete;

    const QString& filePath() const { return m_file->filePath(); }

    QFuture<AccountRegistryState> load();
    QFuture<AccountRegistryState> remember(quint64 uin, QString displayName, bool makeActive);
    QFuture<AccountRegistryState> setActive(std::optional<quint64> uin);
    QFuture<AccountRegistryState> remove(quint64 uin);

private:
    // Declared before the executor, which finishes its queued work before the file goes.
    std::shared_ptr<AccountRegistryFile> m_file;
    async::SerialExecutor m_executor;
};

} // namespace zav
