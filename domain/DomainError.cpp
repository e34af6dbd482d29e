/*
 * Gives each case a fixed text. String literals keep the returned pointer valid even after the
 * error object is gone.
 */
#include "domain/DomainError.h"

namespace zav {

const char* DomainError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidUIN:
        return "The UIN is not valid.";
    case Case::invalidMessageLength:
        return "The message is empty or too long.";
    case Case::invalidMessageDirection:
        return "The message has the wrong direction.";
    }
    return "Domain error.";
}

} // namespace zav
