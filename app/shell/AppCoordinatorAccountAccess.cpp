/*
 * Opens the registration and password-reset windows and joins their callbacks to the store. Both
 * show methods stop with a notice when the store does not allow the real service; otherwise they
 * create the controller on first use, set its callbacks and show it. What the user enters then
 * travels from the window through a callback to the store, along with the completion that carries
 * the answer back.
 */
#include "app/shell/AppCoordinator.h"

#include "app/windows/signin/AccountAccessWindowController.h"

namespace zav {

void AppCoordinator::showRegistration()
{
    if (!m_store->allowsRealService()) {
        showRealServiceDisabled();
        return;
    }
    // The controller is kept between calls, so asking again brings back the same window. After
    // closeRegistration has run, the next call builds a new one.
    if (!m_registration)
        m_registration.reset(new AccountAccessWindowController(AccountAccessWindowController::Mode::registration));
    AccountAccessWindowController& window = *m_registration;
    // The window may call this long after the present method has returned, so it holds self() and
    // tests it instead of relying on this. Once the coordinator is gone the call does nothing.
    window.onStartRegistration = [self = self()](QString email, StoreCompletion<EmailChallenge> completion) {
        if (self)
            self->m_store->startRegistration(std::move(email), std::move(completion));
    };
    window.onVerifyRegistration = [self = self()](QString verificationToken, QString code,
                                                  StoreCompletion<RegistrationTicket> completion) {
        if (self)
            self->m_store->verifyRegistration(std::move(verificationToken), std::move(code), std::move(completion));
    };
    // The store takes the session lifecycle over for the new account: it cancels a restore
    // under way and drops the results of earlier sign-ins.
    window.onFinishRegistration = [self = self()](QString email, QString password, QString uin,
                                                  QString registrationToken, StoreCompletion<void> completion) {
        if (self)
            self->m_store->finishRegistration(std::move(email), std::move(password), std::move(uin),
                                              std::move(registrationToken), std::move(completion));
    };
    window.showWindow();
}

void AppCoordinator::showPasswordReset()
{
    if (!m_store->allowsRealService()) {
        showRealServiceDisabled();
        return;
    }
    if (!m_passwordReset)
        m_passwordReset.reset(new AccountAccessWindowController(AccountAccessWindowController::Mode::passwordReset));
    AccountAccessWindowController& window = *m_passwordReset;
    window.onStartPasswordReset = [self = self()](QString email, StoreCompletion<EmailChallenge> completion) {
        if (self)
            self->m_store->startPasswordReset(std::move(email), std::move(completion));
    };
    window.onCompletePasswordReset = [self = self()](QString resetToken, QString code, QString newPassword,
                                                     StoreCompletion<PasswordChangeResult> completion) {
        if (self)
            self->m_store->completePasswordReset(std::move(resetToken), std::move(code), std::move(newPassword),
                                                 std::move(completion));
    };
    window.showWindow();
}

void AppCoordinator::closeRegistration()
{
    // Calling this with no registration window is allowed and does nothing. Otherwise close() has
    // to come first, because reset() gives up the pointer.
    if (!m_registration)
        return;
    m_registration->close();
    m_registration.reset();
}

} // namespace zav
