#pragma once

#include <QString>

#include <optional>

namespace zav {

// Normally queued -> serverAccepted -> recipientDelivered; permanentlyFailed only ever
// replaces queued.
enum class DeliveryState {
    queued,
    serverAccepted,
    recipientDelivered,
    permanentlyFailed,
};

// The text the history database stores: "queued", "server_accepted", ...
QString rawValue(DeliveryState state);
// Matches the whole text exactly, letter case included.
std::optional<DeliveryState> deliveryStateFromRawValue(const QString& raw);

// The short status shown next to an outgoing message.
QString displayName(DeliveryState state);

} // namespace zav
