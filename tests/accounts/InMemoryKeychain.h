/*
 * Keeps items in a map under one mutex and answers the four keychain operations in one fixed
 * order: lock, record the call, return the forced status if one is set, and only then look at the
 * map. A forced failure therefore still shows up in the call list and leaves the items as they
 * were. The fields are public so that a test can prepare statuses and items first and inspect the
 * calls afterwards.
 */
#pragma once

#include "infrastructure/accounts/KeychainBackend.h"

#include <QMap>
#include <QPair>
#include <QStringList>

#include <mutex>

namespace zav::test {

// A keychain in memory, for the failures a real Secret Service does not produce on
// demand. Each operation can be told to answer with a given status instead of working;
// every call is recorded as "operation service/account".
class InMemoryKeychain final : public KeychainBackend {
public:
    // A set value wins even when it is the success status: the call then reports success without
    // storing, finding or removing anything.
    std::optional<qint32> updateStatus;
    std::optional<qint32> addStatus;
    std::optional<qint32> readStatus;
    std::optional<qint32> removeStatus;

    // The mutex covers this map and the call list only inside the four operations, so code that
    // touches them directly must do so while no call is running.
    QMap<QPair<QString, QString>, QByteArray> items;
    QStringList calls;

    qint32 update(const QString& service, const QString& account, const QByteArray& data) override
    {
        const std::lock_guard lock(m_mutex);
        calls.append(QStringLiteral("update ") + service + u'/' + account);
        if (updateStatus)
            return *updateStatus;
        const auto it = items.find({service, account});
        if (it == items.end())
            return keychain_status::itemNotFound;
        *it = data;
        return keychain_status::success;
    }

    qint32 add(const QString& service, const QString& account, const QByteArray& data) override
    {
        const std::lock_guard lock(m_mutex);
        calls.append(QStringLiteral("add ") + service + u'/' + account);
        if (addStatus)
            return *addStatus;
        // An existing key is overwritten, so adding the same pair twice succeeds and is not
        // reported as a duplicate.
        items.insert({service, account}, data);
        return keychain_status::success;
    }

    ReadResult read(const QString& service, const QString& account) override
    {
        const std::lock_guard lock(m_mutex);
        calls.append(QStringLiteral("read ") + service + u'/' + account);
        if (readStatus)
            return {*readStatus, {}};
        const auto it = items.constFind({service, account});
        if (it == items.constEnd())
            return {keychain_status::itemNotFound, {}};
        return {keychain_status::success, *it};
    }

    qint32 remove(const QString& service, const QString& account) override
    {
        const std::lock_guard lock(m_mutex);
        calls.append(QStringLiteral("remove ") + service + u'/' + account);
        if (removeStatus)
            return *removeStatus;
        return items.remove({service, account}) > 0 ? keychain_status::success : keychain_status::itemNotFound;
    }

private:
    std::mutex m_mutex;
};

} // namespace zav::test
