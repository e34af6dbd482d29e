#include "infrastructure/history/DurableMessageReceiver.h"

#include "domain/DomainError.h"
#include "infrastructure/session/SessionValidationError.h"

namespace zav::DurableMessageReceiver {

QCoro::Task<PersistedMessage> persist(WireMessage message, quint64 ownerUIN, bool senderSyncNegotiated,
                                      std::shared_ptr<HistoryStoreActor> store)
{
    if (message.messageID.isEmpty() || !store || ownerUIN != store->ownerUIN())
        throw DomainError::invalidUIN();

    ChatMessage chat;
    chat.serverID = message.messageID;
    chat.text = message.text;
    chat.timestamp = message.timestamp;
    chat.sharedContacts = message.sharedContacts;
    chat.attachment = message.attachment;
    ProtocolAckKind kind = ProtocolAckKind::recipientDelivered;
    // A message from the owner to the owner counts as a copy of an own message; the
    // insert refuses it for its peer.
    if (message.senderUIN == ownerUIN) {
        if (!senderSyncNegotiated)
            throw SessionValidationError::missingRequiredCapabilities();
        chat.id = message.clientMessageID.isEmpty() ? message.messageID : message.clientMessageID;
        chat.peerUIN = message.recipientUIN;
        chat.outgoing = true;
        chat.delivery = DeliveryState::serverAccepted;
        kind = ProtocolAckKind::senderSynced;
    } else if (message.recipientUIN == ownerUIN) {
        chat.id = message.messageID;
        chat.peerUIN = message.senderUIN;
        chat.outgoing = false;
        chat.delivery = DeliveryState::recipientDelivered;
    } else {
        throw DomainError::invalidUIN();
    }

    // Futures are awaited from variables, never as temporaries (the GCC 12 co_await rule
    // noted in SerialExecutor.h).
    QFuture<MergedMessage> merging = store->mergeIncomingReadingBack(std::move(chat));
    MergedMessage merged = co_await merging;
    co_return PersistedMessage{std::move(merged.stored), merged.inserted, {kind, message.messageID}};
}

} // namespace zav::DurableMessageReceiver
