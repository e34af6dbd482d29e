/*
 * Converts presence numbers to the enum, rejecting unknown ones, and gives each presence its
 * English label.
 */
#include "domain/PresenceStatus.h"

namespace zav {

std::optional<PresenceStatus> presenceStatusFromRawValue(qint64 raw)
{
    // Checked in 64 bits before the cast: narrowed first, 4294967297 would pass as 1, offline. Two
    // bounds suffice only while the values run without gaps.
    if (raw < rawValue(PresenceStatus::offline) || raw > rawValue(PresenceStatus::invisible))
        return std::nullopt;
    return static_cast<PresenceStatus>(raw);
}

QString displayName(PresenceStatus status)
{
    switch (status) {
    case PresenceStatus::offline:
        return QStringLiteral("Offline");
    case PresenceStatus::online:
        return QStringLiteral("Online");
    case PresenceStatus::away:
        return QStringLiteral("Away");
    case PresenceStatus::notAvailable:
        return QStringLiteral("N/A");
    case PresenceStatus::occupied:
        return QStringLiteral("Occupied");
    case PresenceStatus::doNotDisturb:
        return QStringLiteral("Do Not Disturb");
    case PresenceStatus::freeForChat:
        return QStringLiteral("Free for Chat");
    case PresenceStatus::invisible:
        return QStringLiteral("Invisible");
    }
    // Reached only by a value cast from outside the enum.
    return {};
}

} // namespace zav
