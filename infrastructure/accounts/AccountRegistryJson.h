#pragma once

#include "infrastructure/accounts/AccountRegistryState.h"

#include <QByteArray>

namespace zav::account_registry_json {

// The file's form: a pretty-printed JSON object with sorted keys, dates in ISO 8601 UTC
// with whole seconds ("2026-08-09T00:00:00Z"). Throws JsonEncodingError for a date that
// has no such form. Fractions of a second are dropped.
QByteArray encode(const AccountRegistryState& state);

// Reads the file's form. Throws JsonDecodingError for anything that is not that form; the
// registry's own rules (UIN range, active account) are checked by the caller.
AccountRegistryState decode(const QByteArray& document);

} // namespace zav::account_registry_json
