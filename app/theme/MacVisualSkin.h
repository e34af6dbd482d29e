#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zav {

// The look every classic view draws with. Both the widget kit (which reads the current
// skin) and the local preferences (which store it by its raw value) use this type.
enum class MacVisualSkin {
    murvale,
    oldStyleLegacy,
};

inline constexpr std::array<MacVisualSkin, 2> allMacVisualSkins{
    MacVisualSkin::murvale,
    MacVisualSkin::oldStyleLegacy,
};

inline QString rawValue(MacVisualSkin skin)
{
    switch (skin) {
    case MacVisualSkin::murvale:
        return QStringLiteral("Murvale");
    case MacVisualSkin::oldStyleLegacy:
        return QStringLiteral("Old style legacy");
    }
    return {};
}

// Exactly the raw values above, case-sensitive; anything else names no skin.
inline std::optional<MacVisualSkin> macVisualSkinFromRawValue(const QString& raw)
{
    for (const MacVisualSkin skin : allMacVisualSkins) {
        if (rawValue(skin) == raw)
            return skin;
    }
    return std::nullopt;
}

} // namespace zav
