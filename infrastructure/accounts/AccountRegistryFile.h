#pragma once

#include "infrastructure/accounts/AccountRegistryError.h"
#include "infrastructure/accounts/AccountRegistryState.h"
#include "platform/core/Date.h"

#include <QString>

#include <functional>
#include <optional>

namespace zav {

// The saved-accounts file, read afresh and rewritten whole by every operation.
// Synchronous; the AccountRegistry actor runs it on its own executor.
//
// A file that cannot be read, decoded or that breaks the rules fails every operation
// (FileSystemError, JsonDecodingError or AccountRegistryError::malformedState) and is
// never rewritten. A failed operation leaves the file as it was: the new contents replace
// the file atomically, and only once they are complete.
class AccountRegistryFile {
public:
    using Clock = std::function<Date()>;

    // The clock gives "now" for lastUsedAt; it is called on the thread of the operation.
    explicit AccountRegistryFile(QString filePath, Clock clock = &Date::now);

    // "ZAV2/accounts.json" in the user's data folder, which is created when missing (the
    // "ZAV2" folder is not). Throws FileSystemError.
    static QString defaultFilePath();

    const QString& filePath() const { return m_filePath; }

    // No file: no active account and no accounts; nothing is written.
    AccountRegistryState load() const;
    // Records the account as used now (appending it when new), sorts the accounts most
    // recently used first and, with makeActive, makes it the active one.
    AccountRegistryState remember(quint64 uin, const QString& displayName, bool makeActive);
    // A saved account's UIN, or nothing to clear the active account.
    AccountRegistryState setActive(std::optional<quint64> uin);
    // Removes every account with that UIN; when it was active, the first remaining account
    // becomes active. Rewrites the file also when no account had that UIN.
    AccountRegistryState remove(quint64 uin);
    // Writes the state as the whole file: owner-only, atomically. Throws FileSystemError or
    // JsonEncodingError and then leaves the old file.
    void save(const AccountRegistryState& state);

private:
    QString m_filePath;
    Clock m_clock;
};

} // namespace zav
