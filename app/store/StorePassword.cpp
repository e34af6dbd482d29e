/*
 * Changes the account's password at the server through an AuthClient made for this one call, then
 * cuts the stored session list to match. changePassword copies the session configuration and the
 * generation before it spawns changePasswordTask, so that after its wait the task can tell whether
 * the store still serves the same account. The completion gets either the server's result or the
 * exception that stopped the work.
 */
#include "app/store/ApplicationStore.h"

#include "infrastructure/auth/AuthClient.h"

namespace zav {

void ApplicationStore::changePassword(QString currentPassword, QString newPassword,
                                      StoreCompletion<PasswordChangeResult> completion)
{
    if (!m_allowsRealService || !m_sessionConfiguration)
        return completion(
            StoreResult<PasswordChangeResult>::failure(ClientModeError::authenticatedSessionUnavailable()));
    const StorePointer self(this);
    // The configuration is copied into the lambda because the member may be replaced or emptied
    // while the request is under way.
    async::spawn(this, [self, configuration = *m_sessionConfiguration, currentPassword = std::move(currentPassword),
                        newPassword = std::move(newPassword), generation = m_sessionGeneration,
                        completion = std::move(completion)] {
        return changePasswordTask(self, configuration, currentPassword, newPassword, generation, completion);
    });
}

QCoro::Task<void> ApplicationStore::changePasswordTask(StorePointer self, SessionConfiguration configuration,
                                                       QString currentPassword, QString newPassword,
                                                       quint64 generation,
                                                       StoreCompletion<PasswordChangeResult> completion)
{
    using Result = StoreResult<PasswordChangeResult>;
    // Optional because the value is set inside the try block and needed after it; the catch
    // returns, so it is filled wherever the code goes on.
    std::optional<PasswordChangeResult> changed;
    try {
        AuthClient client(configuration.endpoints);
        QCoro::Task<PasswordChangeResult> changing =
            client.changePassword(configuration.sessionToken, currentPassword, newPassword);
        changed = co_await changing;
    } catch (...) {
        complete(completion, Result::failure(std::current_exception()));
        co_return;
    }

    // The server signed out every other session of the account whose token was used. The
    // list in the state belongs to that account only while nothing has connected or signed
    // out since; otherwise another account's list would be cut.
    if (self && self->isCurrent(generation) && self->m_state.activeUIN == configuration.expectedUIN) {
        // Of three sessions with one marked current, only that one stays.
        QList<SessionInfo> remaining;
        for (const SessionInfo& info : self->m_state.sessions) {
            if (info.current)
                remaining.append(info);
        }
        try {
            self->apply(ApplicationAction::replaceSessions(std::move(remaining)));
        } catch (...) {
            complete(completion, Result::failure(std::current_exception()));
            co_return;
        }
        self->notifyObservers();
    }
    // Reached also when the store is gone or serves another account: the result is still passed
    // on, and only the session list is left alone.
    complete(completion, Result::success(std::move(*changed)));
}

} // namespace zav
