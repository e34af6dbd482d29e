/*
 * Registers pictures of the login, registration, password reset and about windows at successive
 * stages. Each render function creates a window, installs handlers that answer in place of the
 * server, then types and presses its way to the stage asked for. The handlers must be set before
 * the first press, since that is when they are called. Those that answer do so at once, inside the
 * press, so no network or waiting is involved.
 */
#include "app/windows/signin/AboutWindowController.h"
#include "app/windows/signin/AccountAccessWindowController.h"
#include "app/windows/signin/LoginWindowController.h"
#include "infrastructure/accounts/KeychainBackend.h"
#include "infrastructure/accounts/SessionStoreError.h"
#include "infrastructure/auth/AuthErrors.h"
#include "tools/gallery/Gallery.h"


namespace zav::gallery {

namespace {

using Mode = AccountAccessWindowController::Mode;

std::exception_ptr refusal(const QString& message)
{
    // Wrapped as an exception pointer because that is the form StoreResult failures take here.
    return std::make_exception_ptr(AuthAPIError(401, QStringLiteral("invalid_credentials"), message, std::nullopt, {}));
}

QImage login(int stage, bool withMenuBar = false)
{
    // Stages: 0 the filled form, 1 the same with a subtitle, 2 signing in, 3 refused credentials,
    // 4 a keychain failure. Only stage 1 passes a subtitle.
    LoginWindowController window(stage == 1 ? std::optional(QStringLiteral("Mock mode: any e-mail and password sign in."))
                                            : std::nullopt);
    // At stage 2 neither condition holds, so the handler returns without calling the completion
    // and the window stays busy. Stages 3 and 4 fail at once with different kinds of error. The
    // stage is captured by value.
    window.onSignIn = [stage](QString, QString, StoreCompletion<void> completion) {
        if (stage == 3)
            completion(StoreResult<void>::failure(refusal(QStringLiteral("The e-mail or the password is not correct."))));
        if (stage == 4)
            completion(StoreResult<void>::failure(SessionStoreError::keychain(keychain_status::otherError)));
    };
    type(window, "identifierField", QStringLiteral("ann@example.org"));
    type(window, "passwordField", QStringLiteral("secret words"));
    // Stages 0 and 1 stop before the press, so they show the filled form.
    if (stage >= 2)
        press(window, "signInButton");
    if (withMenuBar)
        addMainMenuBar(window);
    return renderShownAndHide(window);
}

// Registration: 0 e-mail and password, 1 the code, 2 the UIN, 3 a refused code.
QImage registration(int stage)
{
    AccountAccessWindowController window(Mode::registration);
    // The stage isn't looked at here: the e-mail step succeeds for every address, which moves the
    // window on to the code.
    window.onStartRegistration = [](QString, StoreCompletion<EmailChallenge> completion) {
        completion(StoreResult<EmailChallenge>::success({QStringLiteral("r"), QStringLiteral("v"), QString()}));
    };
    // Accepts every code, so the refusal pictured at stage 3 has to come from the window's own
    // check, before this handler is asked.
    window.onVerifyRegistration = [](QString, QString, StoreCompletion<RegistrationTicket> completion) {
        completion(StoreResult<RegistrationTicket>::success(
            {QStringLiteral("r"), QStringLiteral("1234567"), QStringLiteral("t"), QString()}));
    };
    type(window, "email", QStringLiteral("ann@example.org"));
    type(window, "password", QStringLiteral("correct horse battery"));
    if (stage >= 1)
        press(window, "primary");
    // The same button is pressed for each step. The first press has already delivered its
    // completion through press, so this one acts on the code and leads to the UIN.
    if (stage == 2) {
        type(window, "code", QStringLiteral("12345678"));
        press(window, "primary");
    }
    // Four digits where stage 2 enters eight. Both stages start from the code step that the first
    // press reached.
    if (stage == 3) {
        type(window, "code", QStringLiteral("1234"));
        press(window, "primary");
    }
    return renderShownAndHide(window);
}

// Password reset: 0 asking for the code, 1 the code sent, 2 the password changed.
QImage passwordReset(int stage)
{
    AccountAccessWindowController window(Mode::passwordReset);
    window.onStartPasswordReset = [](QString, StoreCompletion<EmailChallenge> completion) {
        completion(StoreResult<EmailChallenge>::success({QStringLiteral("r"), QStringLiteral("v"), QString()}));
    };
    // Succeeds for any input, so reaching stage 2 depends only on the window accepting what is
    // typed below.
    window.onCompletePasswordReset = [](QString, QString, QString, StoreCompletion<PasswordChangeResult> completion) {
        completion(StoreResult<PasswordChangeResult>::success({}));
    };
    type(window, "email", QStringLiteral("ann@example.org"));
    if (stage >= 1)
        press(window, "primary");
    // Typed at every stage, also at 0 where no code has been requested yet. The password and its
    // confirmation are the same, so a comparison of the two passes.
    type(window, "code", QStringLiteral("87654321"));
    type(window, "password", QStringLiteral("new secret words"));
    type(window, "confirm", QStringLiteral("new secret words"));
    // The last step has a button of its own, unlike the registration, which presses "primary"
    // throughout.
    if (stage == 2)
        press(window, "finishButton");
    return renderShownAndHide(window);
}

} // namespace

void addShellPages(Gallery& gallery)
{
    gallery.add(QStringLiteral("shell-login"), [] { return login(0); });
    gallery.add(QStringLiteral("shell-login-subtitle"), [] { return login(1); });
    gallery.add(QStringLiteral("shell-login-busy"), [] { return login(2); });
    gallery.add(QStringLiteral("shell-login-failed"), [] { return login(3); });
    gallery.add(QStringLiteral("shell-login-no-keyring"), [] { return login(4); });
    // The menu bar is pictured over stage 1, the form with the subtitle.
    gallery.add(QStringLiteral("shell-login-menu-bar"), [] { return login(1, true); });
    gallery.add(QStringLiteral("shell-registration-0"), [] { return registration(0); });
    gallery.add(QStringLiteral("shell-registration-1"), [] { return registration(1); });
    gallery.add(QStringLiteral("shell-registration-2"), [] { return registration(2); });
    gallery.add(QStringLiteral("shell-registration-refused"), [] { return registration(3); });
    gallery.add(QStringLiteral("shell-reset-0"), [] { return passwordReset(0); });
    gallery.add(QStringLiteral("shell-reset-1"), [] { return passwordReset(1); });
    gallery.add(QStringLiteral("shell-reset-done"), [] { return passwordReset(2); });
    gallery.add(QStringLiteral("shell-about"), [] {
        AboutWindowController window;
        return renderShownAndHide(window);
    });
}

} // namespace zav::gallery
