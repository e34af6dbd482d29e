#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace zav {

// Status codes of keychain calls. 0 is success and itemNotFound reports a missing item;
// every other code is a failure, passed on unchanged. The codes are those of the desktop
// Secret Service client library.
namespace keychain_status {
inline constexpr qint32 success = 0;
inline constexpr qint32 itemNotFound = 1;
inline constexpr qint32 couldNotDelete = 2;
inline constexpr qint32 accessDeniedByUser = 3;
inline constexpr qint32 accessDenied = 4;
inline constexpr qint32 noBackendAvailable = 5;
inline constexpr qint32 notImplemented = 6;
inline constexpr qint32 otherError = 7;

// A short diagnostic text for a status code.
const char* description(qint32 status);
} // namespace keychain_status

// The secure credential store under the session-token store: generic secret items, each
// keyed by a service name and an account name, kept on this device only. Calls block until
// the store has answered; a backend may be called from any one thread at a time.
class KeychainBackend {
public:
    struct ReadResult {
        qint32 status = keychain_status::success;
        QByteArray data; // the item's data when status is success
    };

    virtual ~KeychainBackend() = default;

    // Replaces the data of an existing item; itemNotFound when there is none.
    virtual qint32 update(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Adds an item that does not exist yet.
    virtual qint32 add(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual ReadResult read(const QString& service, const QString& account) = 0;
    // Deletes an item; itemNotFound when there is none.
    virtual qint32 remove(const QString& service, const QString& account) = 0;
};

} // namespace zav
