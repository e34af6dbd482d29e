#include "app/store/ApplicationStore.h"

#include "domain/ApplicationReducer.h"
#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "platform/core/Uuid.h"

#include <QCoroFuture>
#include <QSet>

namespace zav {

namespace {

// The history refuses more than ten cards, a card twice or a card of no valid UIN. Checked
// before the message shows anywhere, so a message the history would refuse never appears
// and then vanishes, and a local mistake never costs the live session.
bool historyAcceptsCards(const QList<SharedContactCard>& cards)
{
    if (cards.size() > ApplicationStore::sharedContactCardLimit)
        return false;
    QSet<quint64> seen;
    for (const SharedContactCard& card : cards) {
        if (!ZAV2Limits::isValidUIN(card.uin) || seen.contains(card.uin))
            return false;
        seen.insert(card.uin);
    }
    return true;
}

} // namespace

void ApplicationStore::sendMessage(quint64 peerUIN, QString text, QList<SharedContactCard> sharedContacts)
{
    ChatMessage message;
    message.id = makeLowercaseUuid();
    message.peerUIN = peerUIN;
    message.outgoing = true;
    message.text = std::move(text);
    message.timestamp = m_now();
    message.delivery = DeliveryState::queued;
    message.sharedContacts = std::move(sharedContacts);

    if (!historyAcceptsCards(message.sharedContacts))
        return;
    const StorePointer self(this);
    if (m_state.mockMode) {
        try {
            apply(ApplicationAction::queueMessage(message));
        } catch (const DomainError&) {
            return;
        }
        notifyObservers();
        const std::optional<quint64> activeUIN = m_state.activeUIN;
        const quint64 generation = m_sessionGeneration;
        async::spawn(this, [self, message, peerUIN, generation, activeUIN] {
            return mockSendMessageTask(self, message, peerUIN, generation, activeUIN);
        });
        return;
    }

    // The transcript shows the message only once it is on disk: here it is only checked.
    try {
        ApplicationReducer::validateMessage(message, m_state.activeUIN);
    } catch (const DomainError&) {
        return;
    }
    async::spawn(this, [self, message] { return sendMessageTask(self, message); });
}

QCoro::Task<void> ApplicationStore::sendMessageTask(StorePointer self, ChatMessage message)
{
    if (!self)
        co_return;
    const std::shared_ptr<HistoryStoreActor> history = self->m_history;
    if (!history) {
        QCoro::Task<void> failing = failSend(self);
        co_await failing;
        co_return;
    }

    bool written = true;
    try {
        QFuture<void> writing = history->persistOutgoing(message);
        co_await writing;
    } catch (...) {
        written = false;
    }
    if (!self)
        co_return;
    if (!written) {
        QCoro::Task<void> failing = failSend(self);
        co_await failing;
        co_return;
    }
    // The row belongs to the account that was active when it was written; another account
    // must not see it. It stays queued in its own history for that account's next hello.
    if (!self->m_state.activeUIN || *self->m_state.activeUIN != history->ownerUIN())
        co_return;

    try {
        self->apply(ApplicationAction::queueMessage(message));
    } catch (...) {
        written = false;
    }
    if (!written) {
        QCoro::Task<void> failing = failSend(self);
        co_await failing;
        co_return;
    }
    self->notifyObservers();
    if (!self)
        co_return;

    // Without a greeted session the queued row goes out with the next hello, which sends
    // every queued row; a session still waiting for its hello is no failure either.
    const std::shared_ptr<SessionController> session = self->m_session;
    if (!session || !session->acceptedServerHello())
        co_return;
    bool sent = true;
    try {
        QCoro::Task<void> sending = session->sendMessage(message);
        co_await sending;
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        QCoro::Task<void> failing = failSend(self);
        co_await failing;
    }
}

// A message that could not be written or sent: the live session is given up and
// reconnects; without one the windows show the connection as interrupted.
QCoro::Task<void> ApplicationStore::failSend(StorePointer self)
{
    if (!self)
        co_return;
    const std::shared_ptr<SessionController> session = self->m_session;
    if (!session) {
        self->markConnectionInterrupted();
        co_return;
    }
    session->disconnect();
    self->handleSessionLoss(session);
}

QCoro::Task<void> ApplicationStore::mockSendMessageTask(StorePointer self, ChatMessage message, quint64 peerUIN,
                                                        quint64 generation, std::optional<quint64> activeUIN)
{
    if (!self)
        co_return;
    try {
        self->apply(ApplicationAction::markServerAccepted(message.id, mockServerIDPrefix + message.id));
    } catch (const DomainError&) {
    }

    QFuture<ChatMessage> replying = self->m_mock.reply(peerUIN, message);
    const ChatMessage reply = co_await replying;
    if (!self || !self->isCurrent(generation) || self->m_state.activeUIN != activeUIN || !self->m_state.mockMode)
        co_return;

    try {
        self->apply(ApplicationAction::receiveMessage(reply));
    } catch (const DomainError&) {
    }
    self->notifyObservers();
    if (self && self->m_onIncomingMessage)
        self->m_onIncomingMessage(peerUIN);
}

void ApplicationStore::markConnectionInterrupted()
{
    try {
        apply(ApplicationAction::connectionFailed(connectionInterruptedReason));
    } catch (const DomainError&) {
    }
    notifyObservers();
}

void ApplicationStore::openConversation(quint64 peerUIN)
{
    try {
        apply(ApplicationAction::selectConversation(peerUIN));
    } catch (const DomainError&) {
    }
    notifyObservers();
    if (m_state.mockMode || !m_history)
        return;
    const StorePointer self(this);
    const std::shared_ptr<HistoryStoreActor> history = m_history;
    async::spawn(this, [self, history, peerUIN] { return openConversationTask(self, history, peerUIN); });
}

// Merges the newest stored messages of the conversation (oldest of them first), so a long
// conversation shows its latest part after a restart; one observer call for the batch.
QCoro::Task<void> ApplicationStore::openConversationTask(StorePointer self, std::shared_ptr<HistoryStoreActor> history,
                                                         quint64 peerUIN)
{
    QList<ChatMessage> rows;
    bool read = true;
    try {
        QFuture<QList<ChatMessage>> reading = history->recentMessages(peerUIN, openedConversationMessageLimit);
        rows = co_await reading;
    } catch (...) {
        read = false;
    }
    if (!self)
        co_return;
    if (!read) {
        self->markConnectionInterrupted();
        co_return;
    }
    if (!self->m_state.activeUIN || *self->m_state.activeUIN != history->ownerUIN())
        co_return;

    for (const ChatMessage& row : std::as_const(rows)) {
        try {
            self->apply(ApplicationAction::mergePersistedMessage(row));
        } catch (const DomainError&) {
            self->markConnectionInterrupted();
            co_return;
        }
    }
    self->notifyObservers();
    // What the open conversation shows has been seen: delivered again, it is not new.
    history->markConversationAnnounced(peerUIN, openedConversationMessageLimit);
}

} // namespace zav
