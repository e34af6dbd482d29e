#pragma once

#include "infrastructure/accounts/KeychainBackend.h"

namespace zav {

// The desktop Secret Service, reached through QtKeychain. Items never fall back to a
// plain-text file: without a Secret Service every call fails and nothing is stored.
//
// QtKeychain runs its jobs one after another through a process-wide queue that lives on
// the thread that first used it, so every job of the process runs on one private thread
// with an event loop; the calling thread blocks until its job has finished.
class SecretServiceKeychain final : public KeychainBackend {
public:
    // Starts the keychain thread, if it is not running yet, from the constructing thread.
    SecretServiceKeychain();

    qint32 update(const QString& service, const QString& account, const QByteArray& data) override;
    qint32 add(const QString& service, const QString& account, const QByteArray& data) override;
    ReadResult read(const QString& service, const QString& account) override;
    qint32 remove(const QString& service, const QString& account) override;
};

} // namespace zav
