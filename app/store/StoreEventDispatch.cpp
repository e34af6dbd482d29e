/*
 * Routes an event of the current session to the state change or handler it calls for, then tells
 * the observers. handleEnvelope drops envelopes of a replaced session, and dispatchEvent returns
 * whether the ending may still run. The store or its session can go away at any co_await, so the
 * generation and controller taken at the start are compared again before the ending. An exception
 * in a branch, or in acknowledging an authorization result, leads to abandonSession, which
 * disconnects and lets the store handle the loss.
 */
#include "app/store/ApplicationStore.h"

namespace zav {

// One envelope of the current session. The branches apply their changes; the ending tells
// the observers once, unless the world moved on while the envelope was handled.
QCoro::Task<void> ApplicationStore::handleEnvelope(StorePointer self, InboundEnvelope envelope,
                                                   std::shared_ptr<SessionController> controller,
                                                   std::optional<IncomingDelivery> delivery)
{
    if (!self || !controller || self->m_session != controller)
        co_return;
    // Taken before the first suspension, so that a later mismatch shows the session changed in the
    // meantime.
    const quint64 generation = self->m_sessionGeneration;
    // The envelope is moved into dispatchEvent below, so the request id is copied out first. After
    // the move this pointer only tells that the event was an authorization result and must not be
    // dereferenced.
    const auto* authorizationResult = envelope.event.as<ServerEvent::AuthorizationResult>();
    const QString processedRequestID = authorizationResult ? authorizationResult->requestID : QString();

    QCoro::Task<bool> dispatching =
        dispatchEvent(self, std::move(envelope), controller, generation, std::move(delivery));
    const bool reachesEnding = co_await dispatching;
    // False means that the branch signed out, gave the session up or found it replaced, so there
    // is nothing left to announce from here.
    if (!reachesEnding || !self || !self->isCurrentSession(generation, controller))
        co_return;

    // The server learns that an authorization result was seen before anyone is told of it.
    if (authorizationResult) {
        // The handler only notes the failure; the session is given up after it, with no exception
        // still being handled.
        bool failed = false;
        try {
            QCoro::Task<void> acknowledging = controller->acknowledgeEvent(processedRequestID);
            co_await acknowledging;
        } catch (...) {
            failed = true;
        }
        if (failed) {
            abandonSession(self, controller);
            co_return;
        }
        // The acknowledgement suspended this coroutine, so the check made before it no longer
        // counts.
        if (!self || !self->isCurrentSession(generation, controller))
            co_return;
    }
    self->notifyObservers();
}

// The branch of each event. The state changes go through the reducer; a refusal gives the
// session up.
QCoro::Task<bool> ApplicationStore::dispatchEvent(StorePointer self, InboundEnvelope envelope,
                                                  std::shared_ptr<SessionController> controller, quint64 generation,
                                                  std::optional<IncomingDelivery> delivery)
{
    // The envelope is a by-value parameter and lives in the coroutine's frame, so this reference
    // and those taken from it stay valid across the waits below.
    const ServerEvent& event = envelope.event;
    bool failed = false;
    try {
        switch (event.kind()) {
        case ServerEvent::Case::hello: {
            QCoro::Task<bool> greeting = handleGreeting(self, controller, generation);
            co_return co_await greeting;
        }
        // Neither changes the state here, yet both reach the ending. The authorization result is
        // acknowledged there by handleEnvelope.
        case ServerEvent::Case::heartbeat:
        case ServerEvent::Case::authorizationResult:
            co_return true;
        case ServerEvent::Case::acknowledgement: {
            // The envelope's request id names the message as it was sent, and the
            // acknowledgement's target is the server's id for it; acceptance ties the two
            // together.
            QCoro::Task<bool> recording = handleAcknowledgement(
                self, *event.as<ServerEvent::Acknowledgement>(), envelope.requestID, controller, generation);
            co_return co_await recording;
        }
        case ServerEvent::Case::presence: {
            const auto& presence = *event.as<ServerEvent::Presence>();
            self->apply(ApplicationAction::updatePresence(presence.uin, presence.status, presence.mobileOnline));
            co_return true;
        }
        case ServerEvent::Case::message: {
            // The message is taken from the delivery, where it was stored beforehand, not from the
            // envelope. Without a delivery the handler gives the session up.
            QCoro::Task<bool> receiving = handleIncomingMessage(self, controller, generation, std::move(delivery));
            co_return co_await receiving;
        }
        case ServerEvent::Case::failure: {
            QCoro::Task<bool> routing = handleFailure(self, event.as<ServerEvent::Failure>()->failure,
                                                      envelope.requestID, controller, generation);
            co_return co_await routing;
        }
        case ServerEvent::Case::contacts: {
            const auto& contacts = *event.as<ServerEvent::Contacts>();
            self->apply(ApplicationAction::replaceContacts(contacts.groups, contacts.contacts));
            co_return true;
        }
        case ServerEvent::Case::authorizationRequest: {
            // A repeated request is listed again: the server's list is the authority.
            QList<AuthorizationRequest> requests = self->m_state.authorizationRequests;
            // Appending detaches the copied list, so m_state itself changes only through the
            // reducer.
            requests.append(event.as<ServerEvent::AuthorizationRequest>()->request);
            self->apply(ApplicationAction::replaceAuthorizationRequests(std::move(requests)));
            co_return true;
        }
        case ServerEvent::Case::sessions:
            self->apply(ApplicationAction::replaceSessions(event.as<ServerEvent::Sessions>()->sessions));
            co_return true;
        case ServerEvent::Case::sessionRevoked: {
            const auto& revoked = *event.as<ServerEvent::SessionRevoked>();
            // Losing this very session signs the account out and skips the ending. Any other
            // revoked session is only taken off the list: the connection goes on and the observers
            // are told.
            if (revoked.current) {
                QCoro::Task<void> signingOut = forceSignOut(self, controller);
                co_await signingOut;
                co_return false;
            }
            self->apply(ApplicationAction::revokeSession(revoked.id));
            co_return true;
        }
        case ServerEvent::Case::blockList:
            self->apply(ApplicationAction::replaceBlocked(event.as<ServerEvent::BlockList>()->uins));
            co_return true;
        case ServerEvent::Case::directory:
            self->apply(ApplicationAction::replaceDirectoryResults(event.as<ServerEvent::Directory>()->results));
            co_return true;
        case ServerEvent::Case::profile: {
            QCoro::Task<bool> checking = handleOwnProfile(self, event.as<ServerEvent::Profile>()->document(), controller);
            co_return co_await checking;
        }
        case ServerEvent::Case::profileUpdated: {
            // The new document follows as its own event.
            QCoro::Task<void> requesting = controller->requestProfile(0);
            // Nothing in the store is touched after this wait, so the check in handleEnvelope is
            // enough.
            co_await requesting;
            co_return true;
        }
        case ServerEvent::Case::serverPreferences:
            self->apply(ApplicationAction::replacePrivacy(event.as<ServerEvent::ServerPreferences>()->privacy));
            co_return true;
        case ServerEvent::Case::serverPreferencesUpdated: {
            const ServerPrivacy privacy = event.as<ServerEvent::ServerPreferencesUpdated>()->privacy;
            self->apply(ApplicationAction::replacePrivacy(privacy));
            // The settings are in the state before the waiting request completes, so its
            // completion finds them there. With another request id the state still changes, but
            // the pending request keeps waiting for its own answer.
            if (self->m_privacyRequest && self->m_privacyRequest->id == envelope.requestID)
                self->finishPrivacyRequest(StoreResult<ServerPrivacy>::success(privacy));
            co_return true;
        }
        case ServerEvent::Case::conversationAppearances: {
            QCoro::Task<bool> paging =
                handleAppearancePage(self, *event.as<ServerEvent::ConversationAppearances>(), controller);
            co_return co_await paging;
        }
        case ServerEvent::Case::conversationAppearanceResult: {
            QCoro::Task<bool> settling =
                handleAppearanceResult(self, event.as<ServerEvent::ConversationAppearanceResult>()->result, controller);
            co_return co_await settling;
        }
        case ServerEvent::Case::attachmentResult: {
            const AttachmentTransferResult result = event.as<ServerEvent::AttachmentResult>()->result();
            // The result is offered to the downloads first and goes to the uploads only if they
            // did not take it. The store is checked again in between because the first handler may
            // have suspended.
            QCoro::Task<bool> downloading = handleAttachmentDownloadResult(self, result, controller);
            const bool taken = co_await downloading;
            if (!taken && self) {
                QCoro::Task<void> uploading = handleAttachmentUploadResult(self, result, controller);
                co_await uploading;
            }
            co_return true;
        }
        }
    } catch (...) {
        // A reducer's refusal ends up here just like a failed send or a handler's exception.
        failed = true;
    }
    if (failed)
        abandonSession(self, controller);
    // Also reached without a failure by a kind that has no branch above: it is ignored, the
    // session goes on and the observers are not told.
    co_return false;
}

// The controller must not be null, but the store may already be gone: the connection is closed in
// either case, and only a store that still exists handles the loss.
void ApplicationStore::abandonSession(const StorePointer& self, const std::shared_ptr<SessionController>& controller)
{
    controller->disconnect();
    if (self)
        self->handleSessionLoss(controller);
}

} // namespace zav
