/*
 * Keeps the text of each session validation case in one table and serves it in two forms: what()
 * gives the whole entry, caseName() the same entry from behind the type prefix. The enumerator's
 * number is the index, so table and enum must keep the same order.
 */
#include "infrastructure/session/SessionValidationError.h"

#include <array>
#include <cstddef>

namespace zav {
namespace {

// sizeof counts the terminating zero, hence the minus one: 24 - 1 = 23 characters to skip.
constexpr std::size_t prefixLength = sizeof("SessionValidationError.") - 1;

// what() texts in case order; caseName() is the part after the prefix.
constexpr std::array<const char*, 12> descriptions = {
    "SessionValidationError.invalidExpectedUIN",
    "SessionValidationError.emptySessionToken",
    "SessionValidationError.unexpectedUIN",
    "SessionValidationError.unexpectedAuthority",
    "SessionValidationError.unexpectedRoute",
    "SessionValidationError.unsupportedProtocol",
    "SessionValidationError.invalidServerLimit",
    "SessionValidationError.messageTooLarge",
    "SessionValidationError.invalidProfileDocument",
    "SessionValidationError.eventBufferOverflow",
    "SessionValidationError.missingRequiredCapabilities",
    "SessionValidationError.helloRequired",
};
// Holds while helloRequired is the last case: 11 + 1 == 12. Swapped entries go unnoticed here.
static_assert(static_cast<std::size_t>(SessionValidationError::Case::helloRequired) + 1 == descriptions.size());

} // namespace

const char* caseName(SessionValidationError::Case errorCase) noexcept
{
    const auto index = static_cast<std::size_t>(errorCase);
    return index < descriptions.size() ? descriptions[index] + prefixLength : "unknown";
}

const char* SessionValidationError::what() const noexcept
{
    const auto index = static_cast<std::size_t>(m_case);
    return index < descriptions.size() ? descriptions[index] : "SessionValidationError";
}

} // namespace zav
