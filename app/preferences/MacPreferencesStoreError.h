#pragma once

#include <exception>

namespace zav {

// Why saving an account's local preferences failed. No message text of its own: the
// preferences window says what the user sees.
class MacPreferencesStoreError : public std::exception {
public:
    enum class Case {
        invalidOwner,   // the UIN is outside the valid range; nothing was written
        readbackFailed, // the record did not reach the file, or reads back differently
    };

    explicit MacPreferencesStoreError(Case errorCase) noexcept : m_case(errorCase) {}

    static MacPreferencesStoreError invalidOwner() noexcept { return MacPreferencesStoreError(Case::invalidOwner); }
    static MacPreferencesStoreError readbackFailed() noexcept { return MacPreferencesStoreError(Case::readbackFailed); }

    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override
    {
        return m_case == Case::invalidOwner ? "invalidOwner" : "readbackFailed";
    }

    friend bool operator==(const MacPreferencesStoreError& a, const MacPreferencesStoreError& b) noexcept
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

} // namespace zav
