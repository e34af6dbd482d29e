#pragma once

#include "infrastructure/accounts/KeychainBackend.h"
#include "infrastructure/accounts/SessionStoreError.h"

#include <QString>

#include <memory>
#include <optional>

namespace zav {

// The session token of each account as one keychain item: service = the store's service
// name, account = the UIN in decimal, data = the token in UTF-8. Synchronous; the
// KeychainSessionStore actor runs it on its own executor.
class SessionTokenKeychain {
public:
    SessionTokenKeychain(QString service, std::shared_ptr<KeychainBackend> backend);

    const QString& service() const { return m_service; }

    // Replaces the token of an existing item in place or creates the item.
    // Throws invalidToken for an empty token, then invalidUIN for UIN 0.
    void save(const QString& token, quint64 uin);
    // The stored token, or nothing when the UIN has no item.
    std::optional<QString> token(quint64 uin);
    // Deleting a missing item is no error.
    void delete_(quint64 uin);
    // Deletes the item only while it still holds exactly this token, so a token that
    // another sign-in of the same account stored in the meantime stays.
    void deleteIfMatches(quint64 uin, const QString& token);

    // The keychain account name of a UIN's item.
    static QString accountName(quint64 uin) { return QString::number(uin); }

private:
    QString m_service;
    std::shared_ptr<KeychainBackend> m_backend;
};

} // namespace zav
