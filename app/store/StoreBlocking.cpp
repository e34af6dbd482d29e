/*
 * Handles blocking, contact authorization requests and the decisions on them, checking each
 * against the local state before anything is sent. In mock mode blocking and deciding are applied
 * to m_state directly; otherwise a spawned task sends a command through the session controller.
 * Both then go through confirmedCommandTask, which applies the same action to the state once the
 * send has finished, so the two modes share one effect. addUser changes no local state in either
 * mode. Results are reported through the completion, after observers have seen a changed state.
 */
#include "app/store/ApplicationStore.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"

#include <algorithm>

namespace zav {

namespace {

// Another user's UIN: in range and not the signed-in account's own.
bool isOtherUser(quint64 uin, const ApplicationState& state)
{
    // With nobody signed in activeUIN is empty, and an empty optional differs from every number,
    // so then any valid UIN passes.
    return ZAV2Limits::isValidUIN(uin) && state.activeUIN != uin;
}

} // namespace

// The input checks come before the mode and connection checks, so mock mode refuses the same bad
// input as a real session, and an offline caller with a blank message hears about the message
// first.
void ApplicationStore::addUser(quint64 uin, QString message, StoreCompletion<void> completion)
{
    const QString trimmed = message.trimmed();
    if (!isOtherUser(uin, m_state))
        return completion(StoreResult<void>::failure(DomainError::invalidUIN()));
    // The limit counts UTF-8 bytes, not characters: ten Cyrillic letters take 20. A message of
    // spaces trims to 0 bytes and is refused.
    const qsizetype bytes = trimmed.toUtf8().size();
    if (bytes < 1 || bytes > authorizationMessageByteLimit)
        return completion(StoreResult<void>::failure(DirectoryOperationError::invalidAuthorizationMessage()));
    if (m_state.mockMode)
        return completion(StoreResult<void>::success());
    if (!isOnlineWithSession())
        return completion(StoreResult<void>::failure(DirectoryOperationError::offline()));
    // The task holds its own reference to the session, so replacing m_session meanwhile does not
    // release the controller it sends on.
    async::spawn(this, [session = m_session, uin, trimmed, completion] {
        return sessionCommandTask(
            session, [uin, trimmed](SessionController& to) { return to.sendAuthorization(uin, trimmed); },
            completion);
    });
}

void ApplicationStore::setBlocked(quint64 uin, bool blocked, StoreCompletion<void> completion)
{
    if (!isOtherUser(uin, m_state))
        return completion(StoreResult<void>::failure(DomainError::invalidUIN()));
    if (m_state.mockMode) {
        try {
            // If applying throws, observers are not called and the exception goes to the
            // completion.
            apply(ApplicationAction::setBlocked(uin, blocked));
        } catch (...) {
            return completion(StoreResult<void>::failure(std::current_exception()));
        }
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    // A session is enough here, whatever its connection state, unlike in addUser and
    // decideAuthorization.
    if (!m_session)
        return completion(StoreResult<void>::failure(ClientModeError::authenticatedSessionUnavailable()));
    const StorePointer self(this);
    // Generation and account are captured at the request, so confirmedCommandTask can compare them
    // with those in force when the send ends.
    async::spawn(this, [self, session = m_session, uin, blocked, completion, generation = m_sessionGeneration,
                        account = m_state.activeUIN] {
        return confirmedCommandTask(
            self, session, [uin, blocked](SessionController& to) { return to.setBlocked(uin, blocked); },
            ApplicationAction::setBlocked(uin, blocked), generation, account, completion);
    });
}

void ApplicationStore::unblock(quint64 uin, StoreCompletion<void> completion)
{
    setBlocked(uin, false, std::move(completion));
}

void ApplicationStore::decideAuthorization(QString requestID, bool accept, StoreCompletion<void> completion)
{
    // Only a request still in the local list can be decided, in mock mode too; an unknown ID is
    // refused before anything is sent.
    const bool known =
        std::any_of(m_state.authorizationRequests.begin(), m_state.authorizationRequests.end(),
                    [&](const AuthorizationRequest& request) { return request.id == requestID; });
    if (!known)
        return completion(StoreResult<void>::failure(AuthorizationOperationError::unknownRequest()));
    if (m_state.mockMode) {
        try {
            apply(ApplicationAction::decideAuthorization(requestID, accept));
        } catch (...) {
            return completion(StoreResult<void>::failure(std::current_exception()));
        }
        notifyObservers();
        return completion(StoreResult<void>::success());
    }
    if (!isOnlineWithSession())
        return completion(StoreResult<void>::failure(DirectoryOperationError::offline()));
    // Decided locally once sent, so the request leaves the list and cannot be decided twice.
    const StorePointer self(this);
    async::spawn(this, [self, session = m_session, requestID, accept, completion, generation = m_sessionGeneration,
                        account = m_state.activeUIN] {
        return confirmedCommandTask(
            self, session,
            [requestID, accept](SessionController& to) { return to.decideAuthorization(requestID, accept); },
            ApplicationAction::decideAuthorization(requestID, accept), generation, account, completion);
    });
}

// Sends one command and, once it went out, applies its effect to the state, but only to
// the account and session generation that asked for it: a confirmation arriving after a
// sign-out or account switch must not change another account's state.
QCoro::Task<void> ApplicationStore::confirmedCommandTask(StorePointer self, std::shared_ptr<SessionController> session,
                                                         SessionCommand command, ApplicationAction effect,
                                                         quint64 generation, std::optional<quint64> account,
                                                         StoreCompletion<void> completion)
{
    // The exception is carried out of the handler, so the completion runs after the catch block
    // has ended.
    std::exception_ptr error;
    try {
        QCoro::Task<void> sending = command(*session);
        co_await sending;
    } catch (...) {
        error = std::current_exception();
    }
    // Reported without looking at self, so the caller hears of a failed send even when the store
    // is gone.
    if (error)
        co_return completion(StoreResult<void>::failure(error));
    // The store may have gone during the wait, so self is tested before the other two conditions
    // read through it. The command did go out, hence success: a request made in generation 4 and
    // finished in generation 5 succeeds but leaves the state alone.
    if (!self || !self->isCurrent(generation) || self->m_state.activeUIN != account)
        co_return completion(StoreResult<void>::success());
    try {
        self->apply(effect);
    } catch (...) {
        co_return completion(StoreResult<void>::failure(std::current_exception()));
    }
    self->notifyObservers();
    completion(StoreResult<void>::success());
}

bool ApplicationStore::isOnlineWithSession() const
{
    // A session alone does not mean online: connect sets m_session while the state still says
    // connecting.
    return m_session && m_state.connection.kind() == ConnectionState::Case::online;
}

} // namespace zav
