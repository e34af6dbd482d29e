#include "app/store/ApplicationStore.h"

#include "infrastructure/history/DurableMessageReceiver.h"

#include <QFutureWatcher>
#include <QPromise>

#include <memory>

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

// An incoming message, or a copy of one of the account's own from another session, already
// stored with its run: shown and reported to the coordinator. Its acknowledgement is owed
// from then on; the event loop sends it with the others of its run once the history has
// written that the message was shown. So the server never drops a message that the history
// does not hold, or one that the history would still show as new after a restart.
QCoro::Task<bool> ApplicationStore::handleIncomingMessage(StorePointer self,
                                                          std::shared_ptr<SessionController> controller,
                                                          quint64 generation, std::optional<IncomingDelivery> delivery)
{
    bool failed = false;
    try {
        const std::shared_ptr<HistoryStoreActor> history = self->m_history;
        if (!delivery || !self->m_state.activeUIN || !history)
            throw ClientModeError::historyUnavailable();
        StoredAhead& stored = delivery->stored;
        if (!stored.persisted)
            std::rethrow_exception(stored.failure);
        if (!self->isCurrentSession(generation, controller) || self->m_state.activeUIN != stored.ownerUIN ||
            history->ownerUIN() != stored.ownerUIN)
            co_return false;

        // A message stored earlier but never shown (its handling ended first) is new to
        // the user all the same.
        PersistedMessage& persisted = *stored.persisted;
        const ChatMessage& message = persisted.message;
        if (message.outgoing || !persisted.unannounced) {
            self->apply(ApplicationAction::mergePersistedMessage(message));
        } else {
            self->showAsNew(message, *history);
        }
        if (delivery->owed)
            delivery->owed->append(std::move(persisted.acknowledgement));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        abandonSession(self, controller);
        co_return false;
    }
    co_return true;
}

QCoro::Task<ApplicationStore::StoredRun> ApplicationStore::storeAhead(StorePointer self, QList<WireMessage> messages,
                                                                      std::shared_ptr<SessionController> controller)
{
    if (!self || self->m_session != controller)
        co_return {};
    const std::optional<quint64> owner = self->m_state.activeUIN;
    const std::shared_ptr<HistoryStoreActor> history = self->m_history;
    if (!owner || !history)
        co_return {};

    const qsizetype count = messages.size();
    PersistedMessages persisted;
    bool written = true;
    try {
        // Delivered again while a history let go of still waits to write that they were
        // shown, they are not news either.
        QCoro::Task<PersistedMessages> persisting =
            DurableMessageReceiver::persistAll(std::move(messages), *owner, controller->senderSyncNegotiated(),
                                               history, self->shownByClosingHistories(*owner));
        persisted = co_await persisting;
    } catch (...) {
        persisted.failure = std::current_exception();
        written = false;
    }

    // The messages after the first one that was not stored are not stored either; their
    // handlers, if the session still runs, give it up for the same reason.
    StoredRun run;
    run.written = written;
    run.messages.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        StoredAhead stored{*owner, std::nullopt, nullptr};
        if (i < persisted.persisted.size())
            stored.persisted = std::move(persisted.persisted[i]);
        else if (persisted.failure)
            stored.failure = persisted.failure;
        else
            stored.failure = std::make_exception_ptr(ClientModeError::historyUnavailable());
        run.messages.append(std::move(stored));
    }
    co_return run;
}

void ApplicationStore::showAsNew(const ChatMessage& message, HistoryStoreActor& history)
{
    apply(ApplicationAction::receiveMessage(message));
    // Noted before anything that could end the session or close the history (the
    // coordinator's handler may sign out): closing writes what is noted. Held while what the
    // handler raises is on its way to the desktop, each message on its own: a program that
    // ends in the middle of a burst writes as shown only those that reached the desktop.
    history.noteAnnounced(message.id, bool(m_announcementsDelivered));
    if (m_onIncomingMessage)
        m_onIncomingMessage(message.peerUIN);
    if (m_announcementsDelivered)
        history.holdUntil(announcementsDelivered());
}

QCoro::Task<bool> ApplicationStore::acknowledgeShown(StorePointer self, std::shared_ptr<SessionController> controller,
                                                     std::shared_ptr<HistoryStoreActor> history,
                                                     QList<PersistedMessageAcknowledgement> owed)
{
    bool failed = false;
    try {
        // Written with the run stored since, unless no run reached the history.
        if (history && history->hasNotedAnnouncements()) {
            async::Completion<void> writing = history->writeAnnouncements();
            co_await writing;
        }
        // Another session cannot acknowledge what this one delivered; the server delivers
        // it again, and the history then only merges it.
        if (owed.isEmpty() || !self || self->m_session != controller)
            co_return true;
        QCoro::Task<void> acknowledging = controller->acknowledge(std::move(owed));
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

QCoro::Task<void> ApplicationStore::awaitDelivery(StorePointer self, QFuture<void> delivered,
                                                  async::CancellationToken cancellation)
{
    if (!self || delivered.isFinished() || cancellation.isCancelled())
        co_return;
    // A desktop service that does not answer must not hold the server's acknowledgements up
    // for long: after deliveryPatience the acknowledgements go out (the messages are stored),
    // but the messages are written as shown only once their notifications reach the desktop.
    // What never does stays listed as never shown, to be shown at the next sign-in.
    auto waited = std::make_shared<QPromise<void>>();
    waited->start();
    const auto finish = [waited] {
        if (!waited->future().isFinished())
            waited->finish();
    };
    auto watcher = std::make_shared<QFutureWatcher<void>>();
    QObject::connect(watcher.get(), &QFutureWatcher<void>::finished, watcher.get(), finish);
    watcher->setFuture(delivered);
    async::Clock& clock = *self->m_clock;
    const async::Clock::TimerId patience = clock.startTimer(deliveryPatience, finish);
    // A sign-out or a switch ends the wait at once: nothing it waited for is sent any more.
    const async::CancellationToken::Registration ending = cancellation.onCancel(finish);
    QFuture<void> either = waited->future();
    co_await either;
    clock.cancelTimer(patience);
}

QFuture<void> ApplicationStore::announcementsDelivered() const
{
    return m_announcementsDelivered ? m_announcementsDelivered() : QtFuture::makeReadyFuture();
}

QCoro::Task<void> ApplicationStore::announceUnannounced(StorePointer self,
                                                        std::shared_ptr<SessionController> controller)
{
    const quint64 generation = self->m_sessionGeneration;
    const std::optional<quint64> owner = self->m_state.activeUIN;
    const std::shared_ptr<HistoryStoreActor> history = self->m_history;
    if (!owner || !history || history->ownerUIN() != *owner)
        co_return;
    bool failed = false;
    try {
        // Not those shown already in this run of the program, whose marks wait for the desktop.
        QFuture<QList<ChatMessage>> reading = history->unannouncedMessages(self->shownByClosingHistories(*owner));
        const QList<ChatMessage> listed = co_await reading;
        if (listed.isEmpty() || !self || !self->isCurrentSession(generation, controller) ||
            self->m_state.activeUIN != owner)
            co_return;
        for (const ChatMessage& message : listed) {
            self->showAsNew(message, *history);
            if (!self || !self->isCurrentSession(generation, controller))
                co_return;
        }
        history->holdUntil(self->announcementsDelivered());
        self->notifyObservers();
        // Written as shown as their notifications reach the desktop, without holding the
        // session's events up. A sign-out, a switch or the program's end closes the history,
        // writing what reached the user by then.
        history->writeOnceDelivered();
        history->releaseDelivered();
        async::Completion<void> writing = history->writeAnnouncements();
        co_await writing;
    } catch (...) {
        failed = true;
    }
    if (failed)
        abandonSession(self, controller);
}

} // namespace zav
