/*
 * Ends the current session, lists the saved accounts and switches between them. signOut clears the
 * local state at once and leaves the network, history and keychain work to a spawned task that
 * owns what it needs. switchAccount reads the saved account and its token and then connects with
 * them. Generations decide who wins: each task remembers one and gives up its remaining account
 * changes when a newer operation has raised it.
 */
#include "app/store/ApplicationStore.h"

#include <QCoroFuture>

namespace zav {

void ApplicationStore::signOut()
{
    // Answered while the session is still in place, so its caller is not left waiting for a reply
    // that can no longer arrive.
    finishPrivacyRequest(StoreResult<ServerPrivacy>::failure(PrivacyUpdateError::connectionChanged()));
    m_restoreTask.cancel();

    // Everything the task needs is copied out before the reset below wipes the state and the
    // configuration.
    const std::optional<quint64> ownerUIN = m_state.activeUIN;
    const bool mockMode = m_state.mockMode;
    std::optional<QString> currentSessionID;
    for (const SessionInfo& info : m_state.sessions) {
        if (info.current) {
            currentSessionID = info.id;
            break;
        }
    }
    std::optional<QString> token;
    if (m_sessionConfiguration)
        token = m_sessionConfiguration->sessionToken;

    // From here on, work started under the old number no longer counts as current.
    ++m_sessionGeneration;
    failPendingTransfers();
    const quint64 generation = m_sessionGeneration;
    m_reconnectAllowed = false;
    m_reconnectTask.cancel();
    m_reconnectTask = {};
    m_sessionEventsTask.cancel();
    m_sessionEventsTask = {};
    // Leaves m_session null while the local pointer keeps the controller alive for the revocation
    // in the task.
    std::shared_ptr<SessionController> controller = std::exchange(m_session, nullptr);
    m_sessionConfiguration.reset();
    std::shared_ptr<HistoryStoreActor> history = letGoOfHistory();

    resetToSignedOut();
    m_ownProfileDocument.reset();
    m_conversationAppearances.clear();
    // Observers see the signed-out state now, without waiting for the server.
    notifyObservers();

    const StorePointer self(this);
    async::spawn(this, [self, controller = std::move(controller), currentSessionID, history = std::move(history),
                        mockMode, ownerUIN, token, generation] {
        return signOutTask(self, controller, currentSessionID, history, mockMode, ownerUIN, token, generation);
    });
}

// The network and disk side of signing out. Every step's failure is dropped; the keychain
// and the saved-accounts file are left alone once a newer sign-in has begun.
QCoro::Task<void> ApplicationStore::signOutTask(StorePointer self, std::shared_ptr<SessionController> controller,
                                                std::optional<QString> currentSessionID,
                                                std::shared_ptr<HistoryStoreActor> history, bool mockMode,
                                                std::optional<quint64> ownerUIN, std::optional<QString> token,
                                                quint64 generation)
{
    if (controller) {
        // Revoking needs the live connection, so it comes before the disconnect. When no session
        // was marked current, there is nothing to revoke and the controller is only disconnected.
        if (currentSessionID) {
            try {
                QCoro::Task<void> revoking = controller->revokeSession(*currentSessionID);
                co_await revoking;
            } catch (...) {
            }
        }
        controller->disconnect();
    }
    if (history) {
        try {
            QFuture<void> closing = history->close();
            co_await closing;
        } catch (...) {
        }
    }
    // Comes after the history has been closed, or its closing has failed.
    if (self)
        self->releaseEndedAccountMemory();
    // If the sign-out took generation 5 and a sign-in during the waits above made it 6, both
    // remaining steps are skipped and the new sign-in keeps its saved data. Mock mode skips them
    // too.
    if (!mockMode && ownerUIN && token && self && self->isCurrent(generation)) {
        try {
            QFuture<void> deleting = self->m_keychain.deleteIfMatches(*ownerUIN, *token);
            co_await deleting;
        } catch (...) {
        }
    }
    // Does not depend on a token, so the active account is cleared even when none was known. The
    // pointer and generation are tested again because deleting the token was another wait.
    if (!mockMode && self && self->isCurrent(generation) && self->m_accountRegistry) {
        try {
            QFuture<AccountRegistryState> clearing = self->m_accountRegistry->setActive(std::nullopt);
            co_await clearing;
        } catch (...) {
        }
    }
}

void ApplicationStore::loadSavedAccounts(StoreCompletion<QList<LocalAccount>> completion)
{
    const StorePointer self(this);
    async::spawn(this, [self, completion = std::move(completion)] { return loadSavedAccountsTask(self, completion); });
}

QCoro::Task<void> ApplicationStore::loadSavedAccountsTask(StorePointer self,
                                                          StoreCompletion<QList<LocalAccount>> completion)
{
    // A store that has gone is reported in the same way as a missing registry, so the caller still
    // gets an answer.
    if (!self || !self->m_accountRegistry) {
        complete(completion, StoreResult<QList<LocalAccount>>::failure(ClientModeError::accountRegistryUnavailable()));
        co_return;
    }
    try {
        QFuture<AccountRegistryState> loading = self->m_accountRegistry->load();
        const AccountRegistryState saved = co_await loading;
        complete(completion, StoreResult<QList<LocalAccount>>::success(saved.accounts));
    } catch (...) {
        complete(completion, StoreResult<QList<LocalAccount>>::failure(std::current_exception()));
    }
}

void ApplicationStore::switchAccount(quint64 uin, StoreCompletion<void> completion)
{
    const StorePointer self(this);
    // The switch moves the generation only when it connects; until then a sign-out or a
    // sign-in that comes after it moves it and so cancels the switch.
    const quint64 generation = m_sessionGeneration;
    async::spawn(this, [self, uin, generation,
                        completion = std::move(completion)](async::CancellationToken cancellation) {
        return switchAccountTask(self, uin, generation, completion, cancellation);
    });
}

// Connects another saved account with its stored token. The previous account stays
// signed in on the server and keeps its token, so switching back needs no password.
QCoro::Task<void> ApplicationStore::switchAccountTask(StorePointer self, quint64 uin, quint64 generation,
                                                      StoreCompletion<void> completion,
                                                      async::CancellationToken cancellation)
{
    try {
        if (!self || !self->m_accountRegistry)
            throw ClientModeError::accountRegistryUnavailable();
        QFuture<AccountRegistryState> loading = self->m_accountRegistry->load();
        const AccountRegistryState saved = co_await loading;
        // The iterator points into saved, which lives in the coroutine frame, so the display name
        // can still be read after the waits below.
        const auto account = std::find_if(saved.accounts.cbegin(), saved.accounts.cend(),
                                          [uin](const LocalAccount& candidate) { return candidate.uin == uin; });
        // An unknown account number is reported with the same error as a missing registry.
        if (account == saved.accounts.cend())
            throw ClientModeError::accountRegistryUnavailable();
        // Repeated after each of the two reads, before the store is used again, because a
        // sign-out, a sign-in or a cancellation may have come in between.
        check(self, cancellation, generation);
        QFuture<std::optional<QString>> reading = self->m_keychain.token(uin);
        const std::optional<QString> token = co_await reading;
        // Without a stored token there is nothing to connect with; the current session has not
        // been touched yet.
        if (!token)
            throw ClientModeError::authenticatedSessionUnavailable();
        check(self, cancellation, generation);
        const EndpointConfiguration endpoints = self->endpointConfiguration();
        // A QCoro task starts running when it is called, not when it is awaited. If the generation
        // was 7, connect has raised it to 8 by the time it returns here, and 8 is the number to
        // compare after the wait.
        QCoro::Task<void> connecting = connect(self, uin, account->displayName, *token, endpoints, false, cancellation);
        // Connecting has taken its own generation before its first wait.
        const quint64 connected = self->m_sessionGeneration;
        co_await connecting;
        // The connection may have succeeded and then been overtaken; the account must not be
        // marked active in that case.
        if (!self || !self->m_accountRegistry || !self->isCurrent(connected))
            throw async::CancelledError();
        // Saved only after connecting has succeeded, so a failed switch leaves the registry's
        // active account as it was.
        QFuture<AccountRegistryState> activating = self->m_accountRegistry->setActive(uin);
        co_await activating;
        complete(completion, StoreResult<void>::success());
    } catch (...) {
        // Every exception thrown above, including the cancellation, reaches the caller here.
        complete(completion, StoreResult<void>::failure(std::current_exception()));
    }
}

} // namespace zav
