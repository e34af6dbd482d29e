#include "app/store/ApplicationStore.h"

#include "infrastructure/auth/AuthClient.h"

#include <QCoroFuture>

namespace zav {

void ApplicationStore::deleteAccount(QString currentPassword, StoreCompletion<void> completion)
{
    if (!m_allowsRealService || !m_sessionConfiguration || !m_state.activeUIN)
        return completion(StoreResult<void>::failure(ClientModeError::authenticatedSessionUnavailable()));
    const StorePointer self(this);
    async::spawn(this, [self, configuration = *m_sessionConfiguration, uin = *m_state.activeUIN,
                        currentPassword = std::move(currentPassword), completion = std::move(completion)] {
        return deleteAccountTask(self, configuration, uin, currentPassword, completion);
    });
}

QCoro::Task<void> ApplicationStore::deleteAccountTask(StorePointer self, SessionConfiguration configuration,
                                                      quint64 uin, QString currentPassword,
                                                      StoreCompletion<void> completion)
{
    using Result = StoreResult<void>;
    AccountDeletionResult answer;
    try {
        AuthClient client(configuration.endpoints);
        QCoro::Task<AccountDeletionResult> deleting = client.deleteAccount(configuration.sessionToken, currentPassword);
        answer = co_await deleting;
        // Only this answer says the account is gone; anything else may mean it still exists.
        if (answer.status != accountDeletedStatus)
            throw AuthClientError::malformedResponse();
    } catch (...) {
        complete(completion, Result::failure(std::current_exception()));
        co_return;
    }
    if (!self) {
        complete(completion, Result::failure(ClientModeError::serverConfirmedLocalCleanupFailed()));
        co_return;
    }

    // The account no longer exists: sign out at once, before anything can fail, so no other
    // work sees a signed-in state without a session. Late results of the deleted account's
    // session are dropped by the generation.
    ++self->m_sessionGeneration;
    self->m_reconnectAllowed = false;
    self->m_reconnectTask.cancel();
    self->m_reconnectTask = {};
    self->m_sessionEventsTask.cancel();
    self->m_sessionEventsTask = {};
    std::shared_ptr<SessionController> session = std::exchange(self->m_session, nullptr);
    std::shared_ptr<HistoryStoreActor> history = self->letGoOfHistory();
    self->m_sessionConfiguration.reset();
    self->resetToSignedOut();
    self->notifyObservers();

    QCoro::Task<bool> cleaning =
        cleanUpDeletedAccount(self, std::move(session), std::move(history), uin, configuration.sessionToken);
    const bool cleanedUp = co_await cleaning;
    complete(completion, cleanedUp ? Result::success()
                                   : Result::failure(ClientModeError::serverConfirmedLocalCleanupFailed()));
}

// Removes what the deleted account left on this machine. Every step is tried whatever the
// others did; the errors themselves are not passed on.
QCoro::Task<bool> ApplicationStore::cleanUpDeletedAccount(StorePointer self, std::shared_ptr<SessionController> session,
                                                          std::shared_ptr<HistoryStoreActor> history, quint64 uin,
                                                          QString token)
{
    if (session)
        session->disconnect();
    if (history) {
        try {
            // Nothing of it is shown again: its notes need not wait for the desktop.
            QFuture<void> closing = history->closeNow();
            co_await closing;
        } catch (...) {
            // The folder removal below reports whether the files could go.
        }
    }
    if (self)
        self->releaseEndedAccountMemory();

    bool cleanedUp = true;
    try {
        if (!self)
            throw async::CancelledError();
        // Removed only while it still holds the deleted account's token.
        QFuture<void> forgetting = self->m_keychain.deleteIfMatches(uin, token);
        co_await forgetting;
    } catch (...) {
        cleanedUp = false;
    }
    try {
        if (!self)
            throw async::CancelledError();
        if (self->m_accountRegistry) {
            QFuture<AccountRegistryState> removing = self->m_accountRegistry->remove(uin);
            co_await removing;
        }
    } catch (...) {
        cleanedUp = false;
    }
    try {
        QFuture<void> removing = HistoryStoreActor::deleteAccountDirectory(uin);
        co_await removing;
    } catch (...) {
        cleanedUp = false;
    }
    co_return cleanedUp;
}

} // namespace zav
