#include "infrastructure/session/SessionValidationError.h"

namespace zav {

const char* caseName(SessionValidationError::Case errorCase) noexcept
{
    using Case = SessionValidationError::Case;
    switch (errorCase) {
    case Case::invalidExpectedUIN:
        return "invalidExpectedUIN";
    case Case::emptySessionToken:
        return "emptySessionToken";
    case Case::unexpectedUIN:
        return "unexpectedUIN";
    case Case::unexpectedAuthority:
        return "unexpectedAuthority";
    case Case::unexpectedRoute:
        return "unexpectedRoute";
    case Case::unsupportedProtocol:
        return "unsupportedProtocol";
    case Case::invalidServerLimit:
        return "invalidServerLimit";
    case Case::messageTooLarge:
        return "messageTooLarge";
    case Case::invalidProfileDocument:
        return "invalidProfileDocument";
    case Case::eventBufferOverflow:
        return "eventBufferOverflow";
    case Case::missingRequiredCapabilities:
        return "missingRequiredCapabilities";
    case Case::helloRequired:
        return "helloRequired";
    }
    return "unknown";
}

const char* SessionValidationError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidExpectedUIN:
        return "SessionValidationError.invalidExpectedUIN";
    case Case::emptySessionToken:
        return "SessionValidationError.emptySessionToken";
    case Case::unexpectedUIN:
        return "SessionValidationError.unexpectedUIN";
    case Case::unexpectedAuthority:
        return "SessionValidationError.unexpectedAuthority";
    case Case::unexpectedRoute:
        return "SessionValidationError.unexpectedRoute";
    case Case::unsupportedProtocol:
        return "SessionValidationError.unsupportedProtocol";
    case Case::invalidServerLimit:
        return "SessionValidationError.invalidServerLimit";
    case Case::messageTooLarge:
        return "SessionValidationError.messageTooLarge";
    case Case::invalidProfileDocument:
        return "SessionValidationError.invalidProfileDocument";
    case Case::eventBufferOverflow:
        return "SessionValidationError.eventBufferOverflow";
    case Case::missingRequiredCapabilities:
        return "SessionValidationError.missingRequiredCapabilities";
    case Case::helloRequired:
        return "SessionValidationError.helloRequired";
    }
    return "SessionValidationError";
}

} // namespace zav
