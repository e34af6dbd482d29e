/*
 * Turns a caught failure into one line of text for a sign-in window. The exception is rethrown and
 * caught by type, first as a refusal by the account service, then as a keyring failure, and the
 * caller's own text is used when neither fits.
 */
#include "app/windows/signin/AccountServiceMessage.h"

#include "infrastructure/accounts/KeychainBackend.h"
#include "infrastructure/accounts/SessionStoreError.h"
#include "infrastructure/auth/AuthErrors.h"

#include <optional>

namespace zav {

namespace {

// An empty optional means that the failure is of another kind, not that the service sent an empty
// message.
std::optional<QString> accountServiceMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthAPIError& error) {
        return error.message();
    } catch (...) {
    }
    return std::nullopt;
}

// A signed-in session lives on only in the desktop's keyring; without one the account
// service's answer cannot be kept, which the user would otherwise look for elsewhere.
std::optional<QString> keyringMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SessionStoreError& error) {
        // Other session store errors say nothing about the keyring and fall through to the
        // caller's text.
        if (error.errorCase() != SessionStoreError::Case::keychain)
            return std::nullopt;
        if (error.status() == keychain_status::accessDenied || error.status() == keychain_status::accessDeniedByUser)
            return QStringLiteral("The desktop's keyring (Secret Service) is locked or refused access, so the "
                                  "session cannot be kept.");
        return QStringLiteral("The desktop's keyring (Secret Service) is not running or did not answer, so the "
                              "session cannot be kept.");
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

QString signInFailureMessage(const std::exception_ptr& failure, const QString& otherwise)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so this test has to come before both
    // helpers.
    if (!failure)
        return otherwise;
    if (std::optional<QString> message = accountServiceMessage(failure))
        return *message;
    return keyringMessage(failure).value_or(otherwise);
}

} // namespace zav
