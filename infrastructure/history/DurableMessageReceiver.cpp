#include "infrastructure/history/DurableMessageReceiver.h"

#include "domain/DomainError.h"
#include "infrastructure/session/SessionValidationError.h"

namespace zav::DurableMessageReceiver {

namespace {

// A received message as the history stores it, and the acknowledgement it will owe.
struct Receipt {
    ChatMessage chat;
    ProtocolAckKind kind = ProtocolAckKind::recipientDelivered;
};

Receipt receiptFor(const WireMessage& message, quint64 ownerUIN, bool senderSyncNegotiated)
{
    if (message.messageID.isEmpty())
        throw DomainError::invalidUIN();

    Receipt receipt;
    ChatMessage& chat = receipt.chat;
    chat.serverID = message.messageID;
    chat.text = message.text;
    chat.timestamp = message.timestamp;
    chat.sharedContacts = message.sharedContacts;
    chat.attachment = message.attachment;
    // A message from the owner to the owner counts as a copy of an own message; the
    // insert refuses it for its peer.
    if (message.senderUIN == ownerUIN) {
        if (!senderSyncNegotiated)
            throw SessionValidationError::missingRequiredCapabilities();
        chat.id = message.clientMessageID.isEmpty() ? message.messageID : message.clientMessageID;
        chat.peerUIN = message.recipientUIN;
        chat.outgoing = true;
        chat.delivery = DeliveryState::serverAccepted;
        receipt.kind = ProtocolAckKind::senderSynced;
    } else if (message.recipientUIN == ownerUIN) {
        chat.id = message.messageID;
        chat.peerUIN = message.senderUIN;
        chat.outgoing = false;
        chat.delivery = DeliveryState::recipientDelivered;
    } else {
        throw DomainError::invalidUIN();
    }
    return receipt;
}

} // namespace

QCoro::Task<PersistedMessage> persist(WireMessage message, quint64 ownerUIN, bool senderSyncNegotiated,
                                      std::shared_ptr<HistoryStoreActor> store)
{
    if (!store || ownerUIN != store->ownerUIN())
        throw DomainError::invalidUIN();
    Receipt receipt = receiptFor(message, ownerUIN, senderSyncNegotiated);

    // Futures are awaited from variables, never as temporaries (the GCC 12 co_await rule
    // noted in SerialExecutor.h).
    async::Completion<MergedMessage> merging = store->mergeIncomingReadingBack(std::move(receipt.chat));
    MergedMessage merged = co_await merging;
    co_return PersistedMessage{std::move(merged.stored), merged.inserted, {receipt.kind, message.messageID},
                               merged.unannounced};
}

QCoro::Task<PersistedMessages> persistAll(QList<WireMessage> messages, quint64 ownerUIN, bool senderSyncNegotiated,
                                          std::shared_ptr<HistoryStoreActor> store, QSet<QString> shownElsewhere)
{
    if (!store || ownerUIN != store->ownerUIN())
        throw DomainError::invalidUIN();

    // The messages up to the first one that cannot be stored go to the history together.
    PersistedMessages result;
    QList<ChatMessage> chats;
    QList<ProtocolAckKind> kinds;
    for (const WireMessage& message : std::as_const(messages)) {
        try {
            Receipt receipt = receiptFor(message, ownerUIN, senderSyncNegotiated);
            chats.append(std::move(receipt.chat));
            kinds.append(receipt.kind);
        } catch (...) {
            result.failure = std::current_exception();
            break;
        }
    }
    if (chats.isEmpty())
        co_return result;

    async::Completion<MergedMessages> merging =
        store->mergeIncomingReadingBack(std::move(chats), std::move(shownElsewhere));
    MergedMessages merged = co_await merging;
    for (qsizetype i = 0; i < merged.merged.size(); ++i) {
        MergedMessage& stored = merged.merged[i];
        result.persisted.append(PersistedMessage{std::move(stored.stored), stored.inserted,
                                                 {kinds.at(i), messages.at(i).messageID}, stored.unannounced});
    }
    // A message the history refused comes before the one that could not be made a row, so
    // the run ends there.
    if (merged.failure)
        result.failure = merged.failure;
    co_return result;
}

} // namespace zav::DurableMessageReceiver
