/*
 * Gives session code one exception type whose whole content is an enum case. A throw site takes
 * the error from the static factory named after the case; a handler reads the case back with
 * errorCase(), compares whole errors with ==, or asks what() or caseName() for text.
 */
#pragma once

#include <exception>

namespace zav {

// Why the session controller refused a configuration, a server hello, an inbound frame or
// a command. No payload and no message text.
class SessionValidationError : public std::exception {
public:
    // The numeric values index the text table in SessionValidationError.cpp, so a new case needs
    // its text at the same position there. One added after helloRequired also means naming the new
    // last case in that file's static_assert.
    enum class Case {
        invalidExpectedUIN,
        emptySessionToken,
        unexpectedUIN,
        unexpectedAuthority,
        unexpectedRoute,
        unsupportedProtocol,
        invalidServerLimit,
        messageTooLarge,
        invalidProfileDocument,
        eventBufferOverflow,
        missingRequiredCapabilities,
        helloRequired,
    };

    // Being explicit, it keeps a bare Case from silently becoming an error, for instance on one
    // side of ==.
    explicit SessionValidationError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    static SessionValidationError invalidExpectedUIN() noexcept
    {
        return SessionValidationError(Case::invalidExpectedUIN);
    }
    static SessionValidationError emptySessionToken() noexcept
    {
        return SessionValidationError(Case::emptySessionToken);
    }
    static SessionValidationError unexpectedUIN() noexcept { return SessionValidationError(Case::unexpectedUIN); }
    static SessionValidationError unexpectedAuthority() noexcept
    {
        return SessionValidationError(Case::unexpectedAuthority);
    }
    static SessionValidationError unexpectedRoute() noexcept { return SessionValidationError(Case::unexpectedRoute); }
    static SessionValidationError unsupportedProtocol() noexcept
    {
        return SessionValidationError(Case::unsupportedProtocol);
    }
    static SessionValidationError invalidServerLimit() noexcept
    {
        return SessionValidationError(Case::invalidServerLimit);
    }
    static SessionValidationError messageTooLarge() noexcept { return SessionValidationError(Case::messageTooLarge); }
    static SessionValidationError invalidProfileDocument() noexcept
    {
        return SessionValidationError(Case::invalidProfileDocument);
    }
    static SessionValidationError eventBufferOverflow() noexcept
    {
        return SessionValidationError(Case::eventBufferOverflow);
    }
    static SessionValidationError missingRequiredCapabilities() noexcept
    {
        return SessionValidationError(Case::missingRequiredCapabilities);
    }
    static SessionValidationError helloRequired() noexcept { return SessionValidationError(Case::helloRequired); }

    Case errorCase() const noexcept { return m_case; }
    // "SessionValidationError.<case>"
    const char* what() const noexcept override;

    // Equality looks at the case alone, so a caught error can be compared with a fresh one from a
    // factory.
    friend bool operator==(const SessionValidationError& a, const SessionValidationError& b) noexcept
    {
        return a.m_case == b.m_case;
    }

private:
    // No method sets this after construction; it changes only when a whole error is assigned.
    Case m_case;
};

// The case's name as written in code ("eventBufferOverflow").
const char* caseName(SessionValidationError::Case errorCase) noexcept;

} // namespace zav
