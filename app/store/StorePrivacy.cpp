/*
 * Saves the server's privacy settings, with one request open at a time. savePrivacy checks the
 * edit and records the request in m_privacyRequest, then starts two tasks: one sends the settings,
 * the other waits for the timeout. Here only a failed sending or the timeout ends a request, and
 * both tasks compare its ID first, so neither can end a newer one.
 */
#include "app/store/ApplicationStore.h"

namespace zav {

void ApplicationStore::savePrivacy(ServerPrivacy privacy, StoreCompletion<ServerPrivacy> completion)
{
    using Result = StoreResult<ServerPrivacy>;
    // A second save is refused while one is open, since the member holds a single request with its
    // completion.
    if (!m_state.activeUIN || m_privacyRequest)
        return completion(Result::failure(PrivacyUpdateError::unavailable()));
    // An edit made on an older revision would overwrite a change it never saw.
    if (privacy.revision != m_state.privacy.revision || !privacy.requireContactAuthorization)
        return completion(Result::failure(PrivacyUpdateError::conflict()));

    if (m_state.mockMode) {
        ServerPrivacy confirmed = privacy;
        // Counts as a new revision: an edit based on 4 is confirmed as 5, and once the state holds
        // 5, another edit based on 4 is a conflict.
        confirmed.revision = privacy.revision + 1;
        try {
            apply(ApplicationAction::replacePrivacy(confirmed));
        } catch (...) {
        }
        completion(Result::success(confirmed));
        notifyObservers();
        return;
    }
    if (!isOnlineWithSession())
        return completion(Result::failure(PrivacyUpdateError::unavailable()));

    const QString requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Has to be stored before the tasks start: both find their request through this member and
    // ignore a failure when it is not there.
    m_privacyRequest = PrivacyRequest{requestID, m_sessionGeneration, std::move(completion)};
    const StorePointer self(this);
    m_privacyTimeout = async::spawn(this, [self, requestID](async::CancellationToken cancellation) {
        return privacyTimeoutTask(self, requestID, cancellation);
    });
    async::spawn(this, [self, session = m_session, privacy, requestID] {
        return savePrivacyTask(self, session, privacy, requestID);
    });
}

QCoro::Task<void> ApplicationStore::privacyTimeoutTask(StorePointer self, QString requestID,
                                                       async::CancellationToken cancellation)
{
    // The clock is read through self, so the store has to exist before the wait begins; it is
    // tested again afterwards.
    if (!self)
        co_return;
    try {
        QCoro::Task<void> waiting = async::sleep(privacyConfirmationTimeout, cancellation, *self->m_clock);
        co_await waiting;
    } catch (const async::CancelledError&) {
        // A cancelled wait leaves the request as it is.
        co_return;
    }
    if (self && self->m_privacyRequest && self->m_privacyRequest->id == requestID)
        self->finishPrivacyRequest(StoreResult<ServerPrivacy>::failure(PrivacyUpdateError::notConfirmed()));
}

QCoro::Task<void> ApplicationStore::savePrivacyTask(StorePointer self, std::shared_ptr<SessionController> session,
                                                    ServerPrivacy privacy, QString requestID)
{
    std::exception_ptr failure;
    try {
        // Sent with the revision the edit was based on: the server refuses it if the
        // settings changed meanwhile.
        QCoro::Task<void> sending = session->updateServerPreferences(privacy, requestID);
        co_await sending;
        // Sent does not mean confirmed: the request stays open.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A late failure of an earlier request never ends a newer one.
    if (self && self->m_privacyRequest && self->m_privacyRequest->id == requestID)
        self->finishPrivacyRequest(StoreResult<ServerPrivacy>::failure(failure));
}

} // namespace zav
