/*
 * Turns the cases of the store's error types into text. caseName() spells the case itself, what()
 * gives a sentence where the type has one and otherwise falls back to caseName(), and
 * description() wraps what() for Qt callers. The functions read only the stored case and return
 * string literals, so the pointers stay valid after the error object is gone. A case added to an
 * enum needs its branch in caseName(), and in what() too where the type has sentences.
 */
#include "app/store/StoreErrors.h"

namespace zav {

const char* ClientModeError::caseName() const noexcept
{
    switch (m_case) {
    case Case::realServiceDisabled:
        return "realServiceDisabled";
    case Case::historyUnavailable:
        return "historyUnavailable";
    case Case::accountRegistryUnavailable:
        return "accountRegistryUnavailable";
    case Case::invalidContactEdit:
        return "invalidContactEdit";
    case Case::authenticatedSessionUnavailable:
        return "authenticatedSessionUnavailable";
    case Case::serverConfirmedLocalCleanupFailed:
        return "serverConfirmedLocalCleanupFailed";
    }
    // Reached only by a value outside the listed cases, such as one cast from an integer; the
    // type's name keeps the result from being null.
    return "ClientModeError";
}

// There is no sentence for these cases: historyUnavailable yields "historyUnavailable" here as
// well.
const char* ClientModeError::what() const noexcept
{
    return caseName();
}

const char* PrivacyUpdateError::caseName() const noexcept
{
    switch (m_case) {
    case Case::unavailable:
        return "unavailable";
    case Case::conflict:
        return "conflict";
    case Case::notConfirmed:
        return "notConfirmed";
    case Case::connectionChanged:
        return "connectionChanged";
    }
    return "PrivacyUpdateError";
}

// As with ClientModeError, a handler that catches std::exception gets the bare case name, for
// example "conflict".
const char* PrivacyUpdateError::what() const noexcept
{
    return caseName();
}

const char* DirectoryOperationError::caseName() const noexcept
{
    switch (m_case) {
    case Case::missingCriteria:
        return "missingCriteria";
    case Case::offline:
        return "offline";
    case Case::invalidAuthorizationMessage:
        return "invalidAuthorizationMessage";
    }
    return "DirectoryOperationError";
}

// For offline, caseName() gives "offline" while this gives the full sentence. A case with a branch
// in caseName() but none here would show its bare name to the user.
const char* DirectoryOperationError::what() const noexcept
{
    switch (m_case) {
    case Case::missingCriteria:
        return "Enter at least one search value.";
    case Case::offline:
        return "Connect to the service before searching the Global Directory.";
    case Case::invalidAuthorizationMessage:
        // The limits are written out in the text, so a change of the accepted length has to be
        // made here too.
        return "The authorization message must contain 1 to 4096 UTF-8 bytes.";
    }
    return caseName();
}

// Goes through what(), so the windows and a handler that knows only std::exception show the same
// wording.
QString DirectoryOperationError::description() const
{
    return QString::fromUtf8(what());
}

const char* ProfileOperationError::caseName() const noexcept
{
    switch (m_case) {
    case Case::invalidDocument:
        return "invalidDocument";
    case Case::fieldTooLong:
        return "fieldTooLong";
    case Case::invalidPublicEmail:
        return "invalidPublicEmail";
    case Case::profileNotLoaded:
        return "profileNotLoaded";
    }
    return "ProfileOperationError";
}

// These sentences reach the user through description(), so rewording one changes what the windows
// show, while caseName() stays as it is.
const char* ProfileOperationError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidDocument:
        return "The loaded profile does not belong to the active account.";
    case Case::fieldTooLong:
        return "One or more profile fields exceed the supported length.";
    case Case::invalidPublicEmail:
        return "Public e-mail is invalid. Login e-mail remains private.";
    case Case::profileNotLoaded:
        return "Reload the current server profile before saving.";
    }
    return caseName();
}

QString ProfileOperationError::description() const
{
    return QString::fromUtf8(what());
}

const char* SessionOperationError::caseName() const noexcept
{
    switch (m_case) {
    case Case::unknownSession:
        return "unknownSession";
    }
    return "SessionOperationError";
}

// The sentence is for the user; code that needs to tell errors apart should compare errorCase()
// rather than this text.
const char* SessionOperationError::what() const noexcept
{
    switch (m_case) {
    case Case::unknownSession:
        return "The selected session no longer exists.";
    }
    return caseName();
}

QString SessionOperationError::description() const
{
    return QString::fromUtf8(what());
}

const char* AuthorizationOperationError::caseName() const noexcept
{
    switch (m_case) {
    case Case::unknownRequest:
        return "unknownRequest";
    }
    return "AuthorizationOperationError";
}

const char* AuthorizationOperationError::what() const noexcept
{
    switch (m_case) {
    case Case::unknownRequest:
        return "The selected authorization request no longer exists.";
    }
    return caseName();
}

// fromUtf8 copies the literal into a QString of its own, so the result does not depend on this
// error's lifetime.
QString AuthorizationOperationError::description() const
{
    return QString::fromUtf8(what());
}

} // namespace zav
