#pragma once

#include "domain/ChatMessage.h"
#include "infrastructure/history/HistoryStoreActor.h"
#include "infrastructure/session/PersistedMessageAcknowledgement.h"
#include "protocol/codec/ProtocolRecords.h"

#include <QCoroTask>

#include <memory>

namespace zav {

// A received message as the history holds it once stored, and what the client now owes
// the server for it.
struct PersistedMessage {
    ChatMessage message; // read back after the merge
    bool inserted = false; // false when a stored row matched
    PersistedMessageAcknowledgement acknowledgement;

    friend bool operator==(const PersistedMessage&, const PersistedMessage&) = default;
};

// Stores a message that the server delivered before the client acknowledges it, so that
// an acknowledged message is never lost.
namespace DurableMessageReceiver {

// Merges the message into the owner's history and reads it back; the acknowledgement is
// only ever returned together with the stored message. Fails with DomainError
// (invalidUIN, invalidMessageLength), SessionValidationError::missingRequiredCapabilities
// for a copy of an own message without sender sync, HistoryStoreFailure or a JSON error.
QCoro::Task<PersistedMessage> persist(WireMessage message, quint64 ownerUIN, bool senderSyncNegotiated,
                                      std::shared_ptr<HistoryStoreActor> store);

} // namespace DurableMessageReceiver
} // namespace zav
