/*
 * Maps the stored case to a string literal, so what() allocates nothing and its pointer outlives
 * the exception.
 */
#include "infrastructure/accounts/AccountRegistryError.h"

namespace zav {

const char* AccountRegistryError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidUIN:
        return "invalid or unknown UIN for the saved accounts";
    case Case::malformedState:
        return "the saved-accounts file breaks its rules";
    }
    return "saved accounts error";
}

} // namespace zav
