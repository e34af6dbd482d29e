#pragma once

#include "domain/TextEquality.h"
#include "platform/core/Date.h"

#include <QByteArray>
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

namespace account_registry_json {

// The file's form: a pretty-printed JSON object with sorted keys, dates in ISO 8601 UTC
// with whole seconds ("2026-08-09T00:00:00Z"). Throws JsonEncodingError for a date that
// has no such form. Fractions of a second are dropped.
QByteArray encode(const AccountRegistryState& state);

// Reads the file's form. Throws JsonDecodingError for anything that is not that form; the
// registry's own rules (UIN range, active account) are checked by the caller.
AccountRegistryState decode(const QByteArray& document);

// The ISO 8601 text of a date, and back; nothing when there is no such text.
std::optional<QString> dateText(Date date);
std::optional<Date> parseDateText(const QString& text);

} // namespace account_registry_json

} // namespace zav
