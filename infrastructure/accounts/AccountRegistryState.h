#pragma once

#include "domain/TextEquality.h"
#include "platform/core/Date.h"

#include <QList>
#include <QString>

#include <optional>

namespace zav {

// One account that has signed in on this computer.
struct LocalAccount {
    quint64 uin = 0;
    QString displayName;
    Date lastUsedAt;

    friend bool operator==(const LocalAccount& a, const LocalAccount& b)
    {
        return a.uin == b.uin && text::same(a.displayName, b.displayName) && a.lastUsedAt == b.lastUsedAt;
    }
};

// The whole contents of the saved-accounts file.
struct AccountRegistryState {
    // When present, the UIN of one of the accounts.
    std::optional<quint64> activeUIN;
    // After every change by remember, most recently used first.
    QList<LocalAccount> accounts;

    friend bool operator==(const AccountRegistryState&, const AccountRegistryState&) = default;
};

} // namespace zav
