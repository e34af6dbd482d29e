#pragma once

#include <exception>

namespace zav {

// Refusal of the saved-accounts registry.
class AccountRegistryError : public std::exception {
public:
    enum class Case {
        invalidUIN,     // a UIN outside the valid range, or not a saved account
        malformedState, // the saved-accounts file breaks the registry's rules
    };

    explicit AccountRegistryError(Case errorCase) : m_case(errorCase) {}

    static AccountRegistryError invalidUIN() { return AccountRegistryError(Case::invalidUIN); }
    static AccountRegistryError malformedState() { return AccountRegistryError(Case::malformedState); }

    Case errorCase() const { return m_case; }

    const char* what() const noexcept override;

    friend bool operator==(const AccountRegistryError& a, const AccountRegistryError& b)
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

} // namespace zav
