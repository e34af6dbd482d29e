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
                                                          quint64 generation, std::optional<StoredAhead> storedAhead)
{
    bool failed = false;
    try {
        const std::optional<quint64> owner = self->m_state.activeUIN;
        const std::shared_ptr<HistoryStoreActor> history = self->m_history;
        if (!owner || !history)
            throw ClientModeError::historyUnavailable();

        std::optional<quint64> storedFor = owner;
        PersistedMessage persisted;
        if (storedAhead) {
            if (!storedAhead->persisted)
                std::rethrow_exception(storedAhead->failure);
            storedFor = storedAhead->ownerUIN;
            persisted = std::move(*storedAhead->persisted);
        } else {
            QCoro::Task<PersistedMessage> persisting = DurableMessageReceiver::persist(
                std::move(message), *owner, controller->senderSyncNegotiated(), history);
            persisted = co_await persisting;
        }
        if (!self || !self->isCurrentSession(generation, controller) || self->m_state.activeUIN != storedFor)
            co_return false;

        // A message stored earlier but never shown (its handling ended first) is new to
        // the user all the same.
        const ChatMessage& stored = persisted.message;
        if (stored.outgoing || !persisted.unannounced) {
            self->apply(ApplicationAction::mergePersistedMessage(stored));
        } else {
            self->apply(ApplicationAction::receiveMessage(stored));
            // Queued before anything that could end the session or close the history (the
            // coordinator's handler may sign out), so it is written before either.
            history->markAnnounced(stored.id);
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

QCoro::Task<QList<ApplicationStore::StoredAhead>> ApplicationStore::storeAhead(
    StorePointer self, QList<WireMessage> messages, std::shared_ptr<SessionController> controller)
{
    if (!self || self->m_session != controller)
        co_return {};
    const std::optional<quint64> owner = self->m_state.activeUIN;
    const std::shared_ptr<HistoryStoreActor> history = self->m_history;
    if (!owner || !history)
        co_return {};

    const qsizetype count = messages.size();
    PersistedMessages persisted;
    try {
        QCoro::Task<PersistedMessages> persisting = DurableMessageReceiver::persistAll(
            std::move(messages), *owner, controller->senderSyncNegotiated(), history);
        persisted = co_await persisting;
    } catch (...) {
        persisted.failure = std::current_exception();
    }

    // The messages after the first one that was not stored are not stored either; their
    // handlers, if the session still runs, give it up for the same reason.
    QList<StoredAhead> result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        StoredAhead stored{*owner, std::nullopt, nullptr};
        if (i < persisted.persisted.size())
            stored.persisted = std::move(persisted.persisted[i]);
        else if (persisted.failure)
            stored.failure = persisted.failure;
        else
            stored.failure = std::make_exception_ptr(ClientModeError::historyUnavailable());
        result.append(std::move(stored));
    }
    co_return result;
}

} // namespace zav
