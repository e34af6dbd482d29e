/*
 * Looks options up in a sparse map with the built-in value behind it, and holds two shared
 * constants that differ only in their skin.
 */
#include "app/preferences/MacPreferences.h"

namespace zav {

bool MacPreferences::isEnabled(MacPreferenceOption option) const
{
    const auto stored = options.constFind(rawValue(option));
    return stored != options.cend() ? *stored : builtInDefault(option);
}

const MacPreferences& MacPreferences::defaults()
{
    static const MacPreferences value{true, MacVisualSkin::murvale, {}};
    return value;
}

const MacPreferences& MacPreferences::fallback()
{
    static const MacPreferences value{true, MacVisualSkin::oldStyleLegacy, {}};
    return value;
}

} // namespace zav
