/*
 * Maps each address-rule case to fixed text: caseName() gives the bare name, what() the same name
 * behind the type's. Both return string literals, so the pointers stay valid after the error is
 * gone. A new case needs an entry in both switches.
 */
#include "infrastructure/transport/EndpointPolicyError.h"

namespace zav {

const char* caseName(EndpointPolicyError::Case kind) noexcept
{
    using Case = EndpointPolicyError::Case;
    // Without a default label, a compiler that warns about unhandled enumerators can point at a
    // forgotten case.
    switch (kind) {
    case Case::malformedURL:
        return "malformedURL";
    case Case::credentialsNotAllowed:
        return "credentialsNotAllowed";
    case Case::queryOrFragmentNotAllowed:
        return "queryOrFragmentNotAllowed";
    case Case::insecureNonLoopback:
        return "insecureNonLoopback";
    case Case::unsupportedScheme:
        return "unsupportedScheme";
    case Case::invalidBasePath:
        return "invalidBasePath";
    case Case::invalidEndpointPath:
        return "invalidEndpointPath";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer.
    return "unknown";
}

const char* EndpointPolicyError::what() const noexcept
{
    switch (m_kind) {
    case Case::malformedURL:
        return "EndpointPolicyError.malformedURL";
    case Case::credentialsNotAllowed:
        return "EndpointPolicyError.credentialsNotAllowed";
    case Case::queryOrFragmentNotAllowed:
        return "EndpointPolicyError.queryOrFragmentNotAllowed";
    case Case::insecureNonLoopback:
        return "EndpointPolicyError.insecureNonLoopback";
    case Case::unsupportedScheme:
        return "EndpointPolicyError.unsupportedScheme";
    case Case::invalidBasePath:
        return "EndpointPolicyError.invalidBasePath";
    case Case::invalidEndpointPath:
        return "EndpointPolicyError.invalidEndpointPath";
    }
    // The fallback keeps what() from returning null.
    return "EndpointPolicyError";
}

} // namespace zav
