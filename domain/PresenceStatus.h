#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zav {

// The raw values are the numbers used on the wire.
enum class PresenceStatus : qint32 {
    offline = 1,
    online = 2,
    away = 3,
    notAvailable = 4,
    occupied = 5,
    doNotDisturb = 6,
    freeForChat = 7,
    invisible = 8,
};

constexpr qint32 rawValue(PresenceStatus status)
{
    return static_cast<qint32>(status);
}

// Nothing for a number that names no presence (0, negatives, 9 and above).
std::optional<PresenceStatus> presenceStatusFromRawValue(qint64 raw);

QString displayName(PresenceStatus status);

// In declaration order; menus list presences in this order.
constexpr std::array<PresenceStatus, 8> allPresenceStatuses()
{
    return {PresenceStatus::offline,      PresenceStatus::online,   PresenceStatus::away,
            PresenceStatus::notAvailable, PresenceStatus::occupied, PresenceStatus::doNotDisturb,
            PresenceStatus::freeForChat,  PresenceStatus::invisible};
}

} // namespace zav
