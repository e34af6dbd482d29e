#pragma once

#include "domain/ChatMessage.h"
#include "infrastructure/history/HistoryStoreActor.h"
#include "infrastructure/session/PersistedMessageAcknowledgement.h"
#include "protocol/codec/ProtocolRecords.h"

#include <QCoroTask>
#include <QList>

#include <exception>
#include <memory>

namespace zav {

// A received message as the history holds it once stored, and what the client now owes
// the server for it.
struct PersistedMessage {
    ChatMessage message; // read back after the merge
    bool inserted = false; // false when a stored row matched
    PersistedMessageAcknowledgement acknowledgement;
    // A received message the user has not been shown yet (see MergedMessage).
    bool unannounced = false;

    friend bool operator==(const PersistedMessage&, const PersistedMessage&) = default;
};

// Several received messages stored together: the leading ones that were stored, in order,
// and why the one after them was not (null when every one was). Those after a failing
// message are neither stored nor owed an acknowledgement.
struct PersistedMessages {
    QList<PersistedMessage> persisted;
    std::exception_ptr failure;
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

// persist for messages received one after another, in one transaction and one trip to
// the worker. A message that cannot be stored ends the run (see PersistedMessages); only
// a missing or foreign store, or a transaction that cannot be begun or committed, throws.
// shownElsewhere: see HistoryStoreActor::mergeIncomingReadingBack.
QCoro::Task<PersistedMessages> persistAll(QList<WireMessage> messages, quint64 ownerUIN, bool senderSyncNegotiated,
                                          std::shared_ptr<HistoryStoreActor> store,
                                          QSet<QString> shownElsewhere = {});

} // namespace DurableMessageReceiver
} // namespace zav
