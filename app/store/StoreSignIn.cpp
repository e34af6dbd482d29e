/*
 * Signs in with email and password, or through the mock service when the real one is not allowed.
 * signIn raises the session generation and spawns one of two tasks, each carrying that number. The
 * real task logs in and passes the resulting account and token to connect, while the mock task
 * replaces the whole application state. Once the service has answered, both compare the
 * generation, and an attempt overtaken by a newer one completes with CancelledError.
 */
#include "app/store/ApplicationStore.h"

#include "infrastructure/auth/AuthClient.h"

#include <QCoroFuture>

namespace zav {

void ApplicationStore::signIn(QString email, QString password, StoreCompletion<void> completion)
{
    // A saved session still being restored must not compete with this sign-in.
    m_restoreTask.cancel();
    const quint64 generation = ++m_sessionGeneration;
    const StorePointer self(this);
    // Every failure reaches the completion inside the task body.
    if (m_allowsRealService) {
        async::spawn(this, [self, email = std::move(email), password = std::move(password), generation,
                            completion = std::move(completion)] {
            // The task takes its arguments by value, so its frame holds copies that outlive this
            // lambda.
            return signInTask(self, email, password, generation, completion);
        });
    } else {
        async::spawn(this, [self, generation, completion = std::move(completion)] {
            return mockSignInTask(self, generation, completion);
        });
    }
}

QCoro::Task<void> ApplicationStore::signInTask(StorePointer self, QString email, QString password,
                                               quint64 generation, StoreCompletion<void> completion)
{
    std::exception_ptr failure;
    bool connectFailed = false;
    try {
        const EndpointConfiguration endpoints = self->endpointConfiguration();
        AuthClient client(endpoints);
        QCoro::Task<AuthSession> login = client.login(email, password);
        const AuthSession session = co_await login;
        // The store may have gone, or a later sign-in or sign-out may have raised the generation,
        // while the login was under way.
        if (!self || !self->isCurrent(generation)) {
            complete(completion, StoreResult<void>::failure(async::CancelledError()));
            co_return;
        }
        const std::optional<quint64> uin = session.numericUIN();
        if (!uin)
            throw AuthClientError::invalidAccount();
        // Set just before the call, so that a failed login or an invalid account number still
        // counts as a sign-in failure and a failed connection does not.
        connectFailed = true;
        QCoro::Task<void> connecting =
            connect(self, *uin, session.displayName, session.sessionToken, endpoints, true, {});
        co_await connecting;
        complete(completion, StoreResult<void>::success());
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // connect raised the generation itself, so its failures never set the sign-in reason.
    if (!connectFailed && self && self->isCurrent(generation)) {
        // An exception here is dropped, so that the completion below still receives the original
        // failure.
        try {
            self->apply(ApplicationAction::connectionFailed(signInFailureReason));
        } catch (...) {
        }
        self->notifyObservers();
    }
    complete(completion, StoreResult<void>::failure(failure));
}

QCoro::Task<void> ApplicationStore::mockSignInTask(StorePointer self, quint64 generation,
                                                   StoreCompletion<void> completion)
{
    // Declared outside the try block because the result is adopted only after the generation
    // check.
    ApplicationState signedIn;
    try {
        QFuture<ApplicationState> signingIn = self->m_mock.signIn(mockAccountUIN, mockAccountDisplayName);
        signedIn = co_await signingIn;
    } catch (...) {
        complete(completion, StoreResult<void>::failure(std::current_exception()));
        co_return;
    }
    if (!self || !self->isCurrent(generation)) {
        complete(completion, StoreResult<void>::failure(async::CancelledError()));
        co_return;
    }
    // The mock service built the whole state with the reducer; it is adopted as it is.
    self->m_state = std::move(signedIn);
    // Derived from the state just adopted, so it has to follow the move.
    self->m_ownProfileDocument = mockOwnProfile(self->m_state);
    self->notifyObservers();
    complete(completion, StoreResult<void>::success());
}

} // namespace zav
