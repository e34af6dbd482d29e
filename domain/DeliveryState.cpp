/*
 * Maps delivery states to their stored text and back, and separately to the text shown to the
 * user. Only the stored text is read back, so the display wording can change without affecting
 * stored history.
 */
#include "domain/DeliveryState.h"

namespace zav {

QString rawValue(DeliveryState state)
{
    switch (state) {
    case DeliveryState::queued:
        return QStringLiteral("queued");
    case DeliveryState::serverAccepted:
        return QStringLiteral("server_accepted");
    case DeliveryState::recipientDelivered:
        return QStringLiteral("recipient_delivered");
    case DeliveryState::permanentlyFailed:
        return QStringLiteral("permanently_failed");
    }
    return {};
}

std::optional<DeliveryState> deliveryStateFromRawValue(const QString& raw)
{
    // A new state must be added to this list as well as to the switch above, or its stored text
    // reads back as no state.
    for (DeliveryState state : {DeliveryState::queued, DeliveryState::serverAccepted,
                                DeliveryState::recipientDelivered, DeliveryState::permanentlyFailed}) {
        if (raw == rawValue(state))
            return state;
    }
    return std::nullopt;
}

QString displayName(DeliveryState state)
{
    switch (state) {
    case DeliveryState::queued:
        return QStringLiteral("Queued");
    case DeliveryState::serverAccepted:
        return QStringLiteral("Sent");
    case DeliveryState::recipientDelivered:
        return QStringLiteral("Delivered");
    case DeliveryState::permanentlyFailed:
        return QStringLiteral("Failed");
    }
    return {};
}

} // namespace zav
