/*
 * Turns a caught exception into display text and a flag that tells whether the text was meant for
 * people. The exception is rethrown and sorted by handlers tried from top to bottom: those
 * returning true pass on the error's own message, the others give a case name or fixed words. What
 * no handler takes falls out of the try block to describeSessionFailure, which gets the same
 * pointer.
 */
#include "app/store/ErrorDescription.h"

#include "app/store/StoreErrors.h"
#include "infrastructure/auth/AuthErrors.h"
#include "infrastructure/session/SessionFailureDescription.h"
#include "infrastructure/transport/EndpointPolicyError.h"

#include <stdexcept>

namespace zav {

ErrorDescription describeError(const std::exception_ptr& error)
{
    // Rethrowing a null pointer is undefined behaviour, so it is answered before the try block.
    if (!error)
        return {QStringLiteral("unknown failure"), false};
    try {
        std::rethrow_exception(error);
    } catch (const AuthAPIError& refusal) {
        return {refusal.message(), true};
    } catch (const DirectoryOperationError& refusal) {
        return {refusal.description(), true};
    } catch (const ProfileOperationError& refusal) {
        return {refusal.description(), true};
    } catch (const SessionOperationError& refusal) {
        return {refusal.description(), true};
    } catch (const AuthorizationOperationError& refusal) {
        return {refusal.description(), true};
    } catch (const std::runtime_error& failure) {
        // This also takes exceptions derived from std::runtime_error, so a handler for such a
        // class must stay above it.
        return {QString::fromUtf8(failure.what()), true};
    } catch (const AuthClientError& failure) {
        return {QString::fromLatin1(caseName(failure.kind())), false};
    } catch (const EndpointPolicyError& failure) {
        return {QString::fromLatin1(caseName(failure.kind())), false};
    } catch (const NetworkExchangeError& failure) {
        return {failure.isTimeout() ? QStringLiteral("timed out") : QStringLiteral("exchange failed"), false};
    } catch (...) {
    }
    // The store's sets without a text give their case name; the session's errors, the
    // domain's and the diagnostics of history, files and keychain describe themselves.
    return {describeSessionFailure(error), false};
}

} // namespace zav
