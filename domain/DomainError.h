#pragma once

#include <cstddef>
#include <exception>

namespace zav {

// The error the domain rules throw. It carries its case and nothing else.
class DomainError : public std::exception {
public:
    enum class Case {
        invalidUIN,              // a UIN out of range, nobody signed in, or a message to oneself
        invalidMessageLength,    // a text over the byte limit, or a message with nothing in it
        invalidMessageDirection, // outgoing where incoming is required, or the reverse
    };

    explicit DomainError(Case errorCase) : m_case(errorCase) {}

    static DomainError invalidUIN() { return DomainError(Case::invalidUIN); }
    static DomainError invalidMessageLength() { return DomainError(Case::invalidMessageLength); }
    static DomainError invalidMessageDirection() { return DomainError(Case::invalidMessageDirection); }

    Case errorCase() const { return m_case; }

    const char* what() const noexcept override;

    friend bool operator==(const DomainError& a, const DomainError& b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline std::size_t qHash(const DomainError& error, std::size_t seed = 0) noexcept
{
    return seed ^ static_cast<std::size_t>(error.errorCase());
}

} // namespace zav
