#pragma once

#include "app/preferences/MacPreferences.h"

#include <QString>
#include <QtGlobal>

namespace zav {

class UserDefaults;

// Keeps one record of local preferences per account (UIN) in the user-defaults store.
// Nothing is cached: every load reads the store again. Main thread only.
class MacPreferencesStore {
public:
    static inline const QString applicationNamespace = QStringLiteral("net.zav2.macos.preferences");

    MacPreferencesStore(UserDefaults& defaults, QString namespace_);

    // "<namespace>.uin.<decimal UIN>.v1"
    QString recordKey(quint64 uin) const;

    // Never fails: an out-of-range UIN or an unusable record gives MacPreferences::fallback(),
    // a bad skin or bad options are repaired field by field.
    MacPreferences load(quint64 uin) const;

    // Writes the record and reads it back; throws MacPreferencesStoreError when the UIN is
    // out of range (nothing written), when the settings file cannot be written (the earlier
    // record stays), or when the read-back differs (the record stays written).
    void save(const MacPreferences& preferences, quint64 uin);

private:
    UserDefaults& m_defaults;
    QString m_namespace;
};

} // namespace zav
