/*
 * Carries out the account steps that need no connected session: email challenges for a new account
 * or a password reset, the check of a code, the reset itself, and the registration that ends in a
 * connection. Up to that last step the path is the same: the public method refuses if the real
 * service is not allowed, then spawns a task that takes the addresses from endpointsOrFail and
 * gives one client call to callAccountService. Tokens and codes are not kept in the store here;
 * the caller passes them in at each step. finishRegistration also raises the session generation,
 * and its task connects the store to the new account.
 */
#include "app/store/AccountServiceCall.h"
#include "app/store/ApplicationStore.h"

namespace zav {

namespace {

// The service addresses for a call made before any account is connected; a refused local
// address completes the operation with its error.
template<class T>
std::optional<EndpointConfiguration> endpointsOrFail(const QPointer<ApplicationStore>& self,
                                                     const StoreCompletion<T>& completion)
{
    try {
        // The throw sends a vanished store down the same path as a refused address, so the
        // completion is given an error in both cases.
        if (!self)
            throw async::CancelledError();
        return self->endpointConfiguration();
    } catch (...) {
        complete(completion, StoreResult<T>::failure(std::current_exception()));
        // The error has already been handed to the completion, so a task that gets no value must
        // simply return; completing again would report the operation twice.
        return std::nullopt;
    }
}

} // namespace

void ApplicationStore::startRegistration(QString email, StoreCompletion<EmailChallenge> completion)
{
    startEmailChallenge(std::move(email), &ApplicationStore::startRegistrationTask, std::move(completion));
}

void ApplicationStore::startPasswordReset(QString email, StoreCompletion<EmailChallenge> completion)
{
    startEmailChallenge(std::move(email), &ApplicationStore::startPasswordResetTask, std::move(completion));
}

// Shared by registration and password reset, which differ only in the task they pass. The task is
// called like a plain function, so it has to be static and take the store pointer as its first
// argument.
void ApplicationStore::startEmailChallenge(QString email, EmailChallengeTask task,
                                           StoreCompletion<EmailChallenge> completion)
{
    // A refusal calls the completion before this method returns, while other results come from the
    // spawned task; callers have to cope with both.
    if (!m_allowsRealService)
        return completion(StoreResult<EmailChallenge>::failure(ClientModeError::realServiceDisabled()));
    const StorePointer self(this);
    async::spawn(this, [self, email = std::move(email), task, completion = std::move(completion)] {
        return task(self, email, completion);
    });
}

QCoro::Task<void> ApplicationStore::startRegistrationTask(StorePointer self, QString email,
                                                          StoreCompletion<EmailChallenge> completion)
{
    const std::optional<EndpointConfiguration> endpoints = endpointsOrFail(self, completion);
    if (!endpoints)
        co_return;
    // The task does not touch self from here on: the addresses live in its own frame, and the
    // lambda has its own copy of the email.
    QCoro::Task<void> calling = callAccountService<EmailChallenge>(
        *endpoints, [email](AuthClient& client) { return client.startRegistration(email); }, completion);
    co_await calling;
}

QCoro::Task<void> ApplicationStore::startPasswordResetTask(StorePointer self, QString email,
                                                           StoreCompletion<EmailChallenge> completion)
{
    const std::optional<EndpointConfiguration> endpoints = endpointsOrFail(self, completion);
    if (!endpoints)
        co_return;
    // Follows startRegistrationTask step by step; only the client call differs.
    QCoro::Task<void> calling = callAccountService<EmailChallenge>(
        *endpoints, [email](AuthClient& client) { return client.startPasswordReset(email); }, completion);
    co_await calling;
}

void ApplicationStore::verifyRegistration(QString verificationToken, QString code,
                                          StoreCompletion<RegistrationTicket> completion)
{
    // Checked before the spawn, so neither the token nor the code goes to a task when the real
    // service is not allowed.
    if (!m_allowsRealService)
        return completion(StoreResult<RegistrationTicket>::failure(ClientModeError::realServiceDisabled()));
    const StorePointer self(this);
    async::spawn(this, [self, verificationToken = std::move(verificationToken), code = std::move(code),
                        completion = std::move(completion)] {
        return verifyRegistrationTask(self, verificationToken, code, completion);
    });
}

QCoro::Task<void> ApplicationStore::verifyRegistrationTask(StorePointer self, QString verificationToken, QString code,
                                                           StoreCompletion<RegistrationTicket> completion)
{
    const std::optional<EndpointConfiguration> endpoints = endpointsOrFail(self, completion);
    if (!endpoints)
        co_return;
    // The type argument has to match the completion's: a RegistrationTicket comes back here, where
    // the two tasks above get an EmailChallenge.
    QCoro::Task<void> calling = callAccountService<RegistrationTicket>(
        *endpoints,
        [verificationToken, code](AuthClient& client) { return client.verifyRegistration(verificationToken, code); },
        completion);
    co_await calling;
}

void ApplicationStore::completePasswordReset(QString resetToken, QString code, QString newPassword,
                                             StoreCompletion<PasswordChangeResult> completion)
{
    if (!m_allowsRealService)
        return completion(StoreResult<PasswordChangeResult>::failure(ClientModeError::realServiceDisabled()));
    const StorePointer self(this);
    async::spawn(this, [self, resetToken = std::move(resetToken), code = std::move(code),
                        newPassword = std::move(newPassword), completion = std::move(completion)] {
        return completePasswordResetTask(self, resetToken, code, newPassword, completion);
    });
}

// Unlike changePasswordTask, this leaves the store's state alone: no session list is cut and no
// connection is started, so signing in with the new password is a separate step.
QCoro::Task<void> ApplicationStore::completePasswordResetTask(StorePointer self, QString resetToken, QString code,
                                                              QString newPassword,
                                                              StoreCompletion<PasswordChangeResult> completion)
{
    const std::optional<EndpointConfiguration> endpoints = endpointsOrFail(self, completion);
    if (!endpoints)
        co_return;
    QCoro::Task<void> calling = callAccountService<PasswordChangeResult>(
        *endpoints,
        [resetToken, code, newPassword](AuthClient& client) {
            return client.completePasswordReset(resetToken, code, newPassword);
        },
        completion);
    co_await calling;
}

void ApplicationStore::finishRegistration(QString email, QString password, QString uin, QString registrationToken,
                                          StoreCompletion<void> completion)
{
    // Whatever happens next, results of earlier sign-ins and connections are stale now.
    m_restoreTask.cancel();
    // This number marks the registration as the newest attempt. If it becomes 8 here and a later
    // sign-in raises it to 9, the task finds after its wait that 8 is no longer current and gives
    // up.
    const quint64 generation = ++m_sessionGeneration;
    if (!m_allowsRealService)
        return completion(StoreResult<void>::failure(ClientModeError::realServiceDisabled()));
    const StorePointer self(this);
    async::spawn(this, [self, email = std::move(email), password = std::move(password), uin = std::move(uin),
                        registrationToken = std::move(registrationToken), generation,
                        completion = std::move(completion)] {
        return finishRegistrationTask(self, email, password, uin, registrationToken, generation, completion);
    });
}

QCoro::Task<void> ApplicationStore::finishRegistrationTask(StorePointer self, QString email, QString password,
                                                           QString uin, QString registrationToken,
                                                           quint64 generation, StoreCompletion<void> completion)
{
    // Kept outside the try block so that success and failure meet in a single call of the
    // completion at the end.
    std::exception_ptr failure;
    try {
        // The task may get to run after the store is gone, and the addresses are read through
        // self.
        if (!self)
            throw async::CancelledError();
        const EndpointConfiguration endpoints = self->endpointConfiguration();
        AuthClient client(endpoints);
        QCoro::Task<AuthSession> registering = client.register_(email, password, uin, registrationToken);
        const AuthSession session = co_await registering;
        // A sign-in, sign-out or connection begun meanwhile has taken over.
        if (!self || !self->isCurrent(generation))
            throw async::CancelledError();
        // Connecting needs the account as a number, so a session without a numeric UIN ends as an
        // invalid account.
        const std::optional<quint64> accountUIN = session.numericUIN();
        if (!accountUIN)
            throw AuthClientError::invalidAccount();
        // The UIN, name and token come from the server's answer, not from what was typed in. The
        // empty last argument is where restoreSavedSession passes its cancellation token; a
        // registration relies on the generation instead.
        QCoro::Task<void> connecting =
            connect(self, *accountUIN, session.displayName, session.sessionToken, endpoints, true, {});
        co_await connecting;
    } catch (...) {
        // Catches a failed connection as well as a failed registration, so an error here does not
        // prove that no account was created.
        failure = std::current_exception();
    }
    complete(completion, failure ? StoreResult<void>::failure(failure) : StoreResult<void>::success());
}

} // namespace zav
