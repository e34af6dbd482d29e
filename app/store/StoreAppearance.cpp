/*
 * Gives the look of a conversation and sends changes of it to the server. Reading falls back to a
 * built-in look when none is held for the peer. A change first goes into
 * m_pendingAppearanceUpdates under a fresh mutation id, together with its completion, and only
 * then is a task started to send it. If the send fails, that task takes the record out again by
 * the same id and reports the error.
 */
#include "app/store/ApplicationStore.h"

#include "domain/Limits.h"

namespace zav {

ConversationAppearanceState ApplicationStore::defaultConversationAppearance(quint64 peerUIN)
{
    ConversationAppearanceState state;
    state.peerUIN = peerUIN;
    // An update for a peer without a held look therefore goes out with expected revision 0.
    state.revision = 0;
    state.reset = true;
    state.appearance.preferredFont = QStringLiteral("Tahoma");
    state.appearance.fallbackFamily = ConversationFontFallback::sans;
    // Counted in tenths, so 100 is a size of 10.
    state.appearance.fontSizeTenths = 100;
    state.appearance.incomingTextRGB = 0x222222;
    state.appearance.outgoingTextRGB = 0x173F86;
    state.appearance.incomingBackgroundRGB = 0xF2F8EF;
    state.appearance.outgoingBackgroundRGB = 0xF1F5FF;
    state.appearance.historyBackgroundRGB = 0xFFFFFF;
    state.appearance.composerBackgroundRGB = 0xFFFFFF;
    return state;
}

ConversationAppearanceState ApplicationStore::conversationAppearance(quint64 peerUIN) const
{
    const auto found = m_conversationAppearances.find(peerUIN);
    return found != m_conversationAppearances.end() ? found->second : defaultConversationAppearance(peerUIN);
}

// The store's copy is left alone: it changes when the server's appearance events arrive.
void ApplicationStore::updateConversationAppearance(quint64 peerUIN, ConversationAppearance appearance, bool reset,
                                                    StoreCompletion<void> completion)
{
    // Holds the completion by reference, so it may only be called before the completion is moved
    // into the pending record below.
    const auto unavailable = [&completion] {
        completion(StoreResult<void>::failure(ClientModeError::historyUnavailable()));
    };
    if (!ZAV2Limits::isValidUIN(peerUIN) || !appearance.isValid())
        return unavailable();
    if (!isOnlineWithSession() || !m_state.activeUIN)
        return unavailable();

    // Starts from the held look, or the default, because the change has to name the revision it
    // builds on: with revision 4 held, 4 is sent as the expected one.
    ConversationAppearanceState state = conversationAppearance(peerUIN);
    const quint64 expectedRevision = state.revision;
    state.reset = reset;
    state.appearance = std::move(appearance);
    state.mutationID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Recorded before the task is spawned, so that a send failing at once already finds its
    // record.
    m_pendingAppearanceUpdates.insert_or_assign(
        state.mutationID, PendingAppearanceUpdate{*m_state.activeUIN, m_sessionGeneration, std::move(completion)});
    async::spawn(this, [self = StorePointer(this), session = m_session, state, expectedRevision] {
        return updateConversationAppearanceTask(self, session, state, expectedRevision);
    });
}

// Only a failed send completes the update here; every other outcome arrives as an event.
QCoro::Task<void> ApplicationStore::updateConversationAppearanceTask(StorePointer self,
                                                                     std::shared_ptr<SessionController> session,
                                                                     ConversationAppearanceState state,
                                                                     quint64 expectedRevision)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<void> sending = session->updateConversationAppearance(state, expectedRevision);
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    // Looked up only now, because the record can go while the send is suspended. Without a record
    // there is no completion left to call.
    const auto found = self->m_pendingAppearanceUpdates.find(state.mutationID);
    if (found == self->m_pendingAppearanceUpdates.end())
        co_return;
    const StoreCompletion<void> completion = std::move(found->second.completion);
    self->m_pendingAppearanceUpdates.erase(found);
    complete(completion, StoreResult<void>::failure(failure));
}

} // namespace zav
