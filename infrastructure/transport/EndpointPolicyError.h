#pragma once

#include <exception>

namespace zav {

// A service address that breaks the address rules. No payload and no message text:
// the case says everything the caller needs.
class EndpointPolicyError : public std::exception {
public:
    enum class Case {
        malformedURL,
        credentialsNotAllowed,
        queryOrFragmentNotAllowed,
        insecureNonLoopback,
        unsupportedScheme,
        invalidBasePath,
        invalidEndpointPath,
    };

    explicit EndpointPolicyError(Case kind) noexcept : m_kind(kind) {}

    static EndpointPolicyError malformedURL() noexcept { return EndpointPolicyError(Case::malformedURL); }
    static EndpointPolicyError credentialsNotAllowed() noexcept
    {
        return EndpointPolicyError(Case::credentialsNotAllowed);
    }
    static EndpointPolicyError queryOrFragmentNotAllowed() noexcept
    {
        return EndpointPolicyError(Case::queryOrFragmentNotAllowed);
    }
    static EndpointPolicyError insecureNonLoopback() noexcept
    {
        return EndpointPolicyError(Case::insecureNonLoopback);
    }
    static EndpointPolicyError unsupportedScheme() noexcept { return EndpointPolicyError(Case::unsupportedScheme); }
    static EndpointPolicyError invalidBasePath() noexcept { return EndpointPolicyError(Case::invalidBasePath); }
    static EndpointPolicyError invalidEndpointPath() noexcept
    {
        return EndpointPolicyError(Case::invalidEndpointPath);
    }

    Case kind() const noexcept { return m_kind; }
    const char* what() const noexcept override;

    friend bool operator==(const EndpointPolicyError& a, const EndpointPolicyError& b) noexcept
    {
        return a.m_kind == b.m_kind;
    }

private:
    Case m_kind;
};

// The case's name as written in code, for diagnostics and test output.
const char* caseName(EndpointPolicyError::Case kind) noexcept;

} // namespace zav
