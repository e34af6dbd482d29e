#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

namespace zav {

// What an acknowledgement confirms. The raw values are the wire numbers, where 0 means
// an unspecified kind that no case stands for.
enum class ProtocolAckKind : qint32 {
    serverAccepted = 1,     // the server accepted the message or request
    recipientDelivered = 2, // the recipient's client stored the message
    eventProcessed = 3,     // the client processed a server event
    senderSynced = 4,       // the client stored a copy of its own message sent elsewhere
};

constexpr qint32 rawValue(ProtocolAckKind kind)
{
    return static_cast<qint32>(kind);
}

// 1 to 4; nothing for any other number.
constexpr std::optional<ProtocolAckKind> protocolAckKindFromRawValue(qint64 raw)
{
    if (raw < rawValue(ProtocolAckKind::serverAccepted) || raw > rawValue(ProtocolAckKind::senderSynced))
        return std::nullopt;
    return static_cast<ProtocolAckKind>(raw);
}

constexpr std::array<ProtocolAckKind, 4> allProtocolAckKinds()
{
    return {ProtocolAckKind::serverAccepted, ProtocolAckKind::recipientDelivered, ProtocolAckKind::eventProcessed,
            ProtocolAckKind::senderSynced};
}

// The platform a connection announces. The raw values are the wire numbers. This program
// runs on Linux and announces itself as such; the other two name the clients of the same
// service elsewhere. (`linux_`: `linux` is a predefined macro of the GNU dialects.)
enum class AppleClientPlatform : qint32 {
    macos = 2,
    ios = 3,
    linux_ = 5,
};

constexpr qint32 rawValue(AppleClientPlatform platform)
{
    return static_cast<qint32>(platform);
}

// 2, 3 and 5; nothing for the numbers of other platforms or any other number.
constexpr std::optional<AppleClientPlatform> appleClientPlatformFromRawValue(qint64 raw)
{
    if (raw == rawValue(AppleClientPlatform::macos))
        return AppleClientPlatform::macos;
    if (raw == rawValue(AppleClientPlatform::ios))
        return AppleClientPlatform::ios;
    if (raw == rawValue(AppleClientPlatform::linux_))
        return AppleClientPlatform::linux_;
    return std::nullopt;
}

constexpr std::array<AppleClientPlatform, 3> allAppleClientPlatforms()
{
    return {AppleClientPlatform::macos, AppleClientPlatform::ios, AppleClientPlatform::linux_};
}

// The push service a token belongs to: the development one or the production one. It has
// no raw value of its own; the codec chooses the wire numbers.
enum class ApplePushProvider {
    sandbox,
    production,
};

constexpr std::array<ApplePushProvider, 2> allApplePushProviders()
{
    return {ApplePushProvider::sandbox, ApplePushProvider::production};
}

} // namespace zav
