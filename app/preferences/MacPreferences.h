#pragma once

#include "app/preferences/MacPreferenceOption.h"
#include "app/theme/MacVisualSkin.h"

#include <QMap>
#include <QString>

namespace zav {

// One account's local preferences. `options` holds only the options whose value differs
// from their built-in default, keyed by raw value; loading always gives values of that form.
struct MacPreferences {
    bool showMessageNotifications = true;
    MacVisualSkin visualSkin = MacVisualSkin::murvale;
    QMap<QString, bool> options;

    // The stored value of the option, else its built-in default.
    bool isEnabled(MacPreferenceOption option) const;

    // The program's own look with every option at its default.
    static const MacPreferences& defaults();
    // What everything without a signed-in account or a valid stored record uses.
    static const MacPreferences& fallback();

    friend bool operator==(const MacPreferences&, const MacPreferences&) = default;
};

} // namespace zav
