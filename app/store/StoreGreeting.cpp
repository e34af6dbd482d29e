#include "app/store/ApplicationStore.h"

#include "infrastructure/session/SessionValidationError.h"

namespace zav {

// The server's greeting on a newly connected session: the account goes online, the server
// is asked for the account's lists and told the selected presence, and what the history
// still holds as queued goes out again. Returns whether the envelope goes on to its ending.
QCoro::Task<bool> ApplicationStore::handleGreeting(StorePointer self, std::shared_ptr<SessionController> controller,
                                                   quint64 generation)
{
    const PresenceStatus presence = self->m_state.selectedPresence;
    bool failed = false;
    try {
        self->apply(ApplicationAction::connected(presence));
        QCoro::Task<void> requesting = controller->requestInitialState();
        co_await requesting;
        if (!self || !self->isCurrentSession(generation, controller))
            co_return false;
        QCoro::Task<void> announcing = controller->updatePresence(presence);
        co_await announcing;
        if (!self || !self->isCurrentSession(generation, controller))
            co_return false;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        abandonSession(self, controller);
        co_return false;
    }
    QCoro::Task<bool> resending = resendQueuedMessages(self, controller, generation);
    co_return co_await resending;
}

// The queued outgoing messages, oldest first: texts are sent again, an attachment restarts
// its upload when this account's upload is still pending, and what can never go out is
// marked failed so it does not hold up the ones behind it.
QCoro::Task<bool> ApplicationStore::resendQueuedMessages(StorePointer self,
                                                         std::shared_ptr<SessionController> controller,
                                                         quint64 generation)
{
    bool failed = false;
    try {
        QList<ChatMessage> queued;
        if (const std::shared_ptr<HistoryStoreActor> history = self->m_history) {
            QFuture<QList<ChatMessage>> reading = history->queuedOutgoingMessages(queuedMessageLimit);
            queued = co_await reading;
        }
        for (const ChatMessage& message : std::as_const(queued)) {
            if (!self || !self->isCurrentSession(generation, controller))
                co_return false;
            if (!message.attachment) {
                bool tooLarge = false;
                try {
                    QCoro::Task<void> sending = controller->sendMessage(message);
                    co_await sending;
                } catch (const SessionValidationError& error) {
                    // Longer than this server takes: refused at every greeting for ever.
                    if (error.errorCase() != SessionValidationError::Case::messageTooLarge)
                        throw;
                    tooLarge = true;
                }
                if (tooLarge) {
                    QCoro::Task<void> marking = markMessageFailed(self, message.id);
                    co_await marking;
                }
                continue;
            }
            const auto upload = self->m_pendingAttachmentUploads.find(message.id);
            bool resumable = upload != self->m_pendingAttachmentUploads.end() && self->m_state.activeUIN &&
                             upload->second.ownerUIN == *self->m_state.activeUIN &&
                             self->isCurrent(upload->second.generation);
            // Only an upload whose staged files are gone or damaged can never go out; one
            // that lost its record (to a sign-out meanwhile, say) is rebuilt from them.
            if (!resumable && upload == self->m_pendingAttachmentUploads.end() && self->m_state.activeUIN) {
                QCoro::Task<bool> rebuilding =
                    rebuildStagedUpload(self, message, *self->m_state.activeUIN, generation);
                resumable = co_await rebuilding;
                if (!self || !self->isCurrentSession(generation, controller))
                    co_return false;
            }
            if (resumable) {
                QCoro::Task<void> beginning =
                    controller->beginAttachment(message.id, message.peerUIN, *message.attachment);
                co_await beginning;
            } else {
                const std::optional<quint64> owner = self->m_state.activeUIN;
                QCoro::Task<void> marking = markMessageFailed(self, message.id);
                co_await marking;
                // What is staged for it (damaged, or another generation's) can never be sent.
                if (owner)
                    self->removeStagedAttachment(*owner, message.id);
            }
        }
    } catch (...) {
        failed = true;
    }
    if (failed) {
        abandonSession(self, controller);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> ApplicationStore::markMessageFailed(StorePointer self, QString localID)
{
    if (const std::shared_ptr<HistoryStoreActor> history = self->m_history) {
        QFuture<void> marking = history->markPermanentlyFailed(localID);
        co_await marking;
    }
    if (!self)
        throw async::CancelledError();
    self->apply(ApplicationAction::markPermanentlyFailed(localID));
}

} // namespace zav
