/*
 * Builds the message once, in the constructor, so that what() can hand out a pointer without
 * allocating or throwing.
 */
#include "infrastructure/accounts/SessionStoreError.h"

#include "infrastructure/accounts/KeychainBackend.h"

namespace zav {

SessionStoreError::SessionStoreError(Case errorCase, qint32 status)
    : m_case(errorCase)
    , m_status(status)
{
    switch (errorCase) {
    case Case::keychain:
        // For example, status 4 gives "keychain call failed with status 4 (access denied)".
        m_description = "keychain call failed with status " + QByteArray::number(status) + " (" +
                        keychain_status::description(status) + ")";
        break;
    case Case::invalidUIN:
        m_description = "invalid UIN for the session-token store";
        break;
    case Case::invalidToken:
        m_description = "empty session token";
        break;
    case Case::malformedValue:
        m_description = "stored session token is not usable text";
        break;
    }
}

const char* SessionStoreError::what() const noexcept
{
    // The text belongs to this object, so the pointer must not be used after the error is gone.
    return m_description.constData();
}

} // namespace zav
