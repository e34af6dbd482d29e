/*
 * Turns a keychain status code into the short text that SessionStoreError puts into its message.
 */
#include "infrastructure/accounts/KeychainBackend.h"

namespace zav {

namespace keychain_status {

const char* description(qint32 status)
{
    switch (status) {
    case success:
        return "success";
    case itemNotFound:
        return "item not found";
    case couldNotDelete:
        return "the item could not be deleted";
    case accessDeniedByUser:
        return "access denied by the user";
    case accessDenied:
        return "access denied";
    case noBackendAvailable:
        return "no Secret Service available";
    case notImplemented:
        return "not implemented on this system";
    case otherError:
        return "the Secret Service could not be reached or refused the call";
    // The status is a plain integer, not an enum, so a code outside 0 to 7, such as 8, ends here
    // and still gets a text.
    default:
        return "unknown status";
    }
}

} // namespace keychain_status

} // namespace zav
