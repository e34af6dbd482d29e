#include "app/store/ApplicationStore.h"

#include "infrastructure/history/DurableMessageReceiver.h"

namespace zav {

// Delivery progress of an outgoing message: the history records it before the state shows
// it, so a restart never shows less than was reached.
QCoro::Task<bool> ApplicationStore::handleAcknowledgement(StorePointer self,
                                                          ServerEvent::Acknowledgement acknowledgement,
                                                          QString requestID,
                                                          std::shared_ptr<SessionController> controller,
                                                          quint64 generation)
{
    if (acknowledgement.kind != ProtocolAckKind::serverAccepted &&
        acknowledgement.kind != ProtocolAckKind::recipientDelivered)
        co_return true;

    bool failed = false;
    try {
        const std::shared_ptr<HistoryStoreActor> history = self->m_history;
        if (!history)
            throw ClientModeError::historyUnavailable();
        const QString serverID = acknowledgement.targetID;

        if (acknowledgement.kind == ProtocolAckKind::recipientDelivered) {
            // Stored even before the acceptance names the server id, which then applies it.
            QFuture<void> recording = history->markRecipientDelivered(serverID);
            co_await recording;
            if (!self || !self->isCurrentSession(generation, controller))
                co_return false;
            self->apply(ApplicationAction::markRecipientDelivered(serverID));
            co_return true;
        }

        QFuture<void> accepting = history->markServerAccepted(requestID, serverID);
        co_await accepting;
        if (!self || !self->isCurrentSession(generation, controller))
            co_return false;
        self->apply(ApplicationAction::markServerAccepted(requestID, serverID));
        // A receipt that came first has already moved the row further; show what is stored.
        QFuture<std::optional<ChatMessage>> reading = history->message(serverID);
        const std::optional<ChatMessage> stored = co_await reading;
        if (!stored)
            co_return true;
        if (!self || !self->isCurrentSession(generation, controller))
            co_return false;
        self->apply(ApplicationAction::mergePersistedMessage(*stored));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        abandonSession(self, controller);
        co_return false;
    }
    co_return true;
}

// An incoming message, or a copy of one of the account's own from another session: stored,
// then shown, then reported, and only then acknowledged, so that the server never drops a
// message the history does not hold.
QCoro::Task<bool> ApplicationStore::handleIncomingMessage(StorePointer self, WireMessage message,
                                                          std::shared_ptr<SessionController> controller,
                                                          quint64 generation)
{
    bool failed = false;
    try {
        const std::optional<quint64> owner = self->m_state.activeUIN;
        const std::shared_ptr<HistoryStoreActor> history = self->m_history;
        if (!owner || !history)
            throw ClientModeError::historyUnavailable();
        const bool senderSync = controller->senderSyncNegotiated();

        QCoro::Task<PersistedMessage> persisting =
            DurableMessageReceiver::persist(std::move(message), *owner, senderSync, history);
        const PersistedMessage persisted = co_await persisting;
        if (!self || !self->isCurrentSession(generation, controller) || self->m_state.activeUIN != owner)
            co_return false;

        const ChatMessage& stored = persisted.message;
        if (stored.outgoing || !persisted.inserted) {
            self->apply(ApplicationAction::mergePersistedMessage(stored));
        } else {
            self->apply(ApplicationAction::receiveMessage(stored));
            if (self->m_onIncomingMessage)
                self->m_onIncomingMessage(stored.peerUIN);
        }

        QCoro::Task<void> acknowledging = controller->acknowledge(persisted.acknowledgement);
        co_await acknowledging;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        abandonSession(self, controller);
        co_return false;
    }
    co_return true;
}

} // namespace zav
