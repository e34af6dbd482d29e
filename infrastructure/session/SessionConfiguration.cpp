/*
 * Compares two session configurations field by field; token and client version match under
 * canonical Unicode equivalence, so composed and decomposed forms are equal.
 */
#include "infrastructure/session/SessionConfiguration.h"

#include "platform/core/UnicodeText.h"

namespace zav {

bool operator==(const SessionConfiguration& a, const SessionConfiguration& b)
{
    return a.endpoints == b.endpoints && a.expectedUIN == b.expectedUIN &&
           unicode::canonicallyEqual(a.sessionToken, b.sessionToken) &&
           unicode::canonicallyEqual(a.clientVersion, b.clientVersion) && a.platform == b.platform;
}

} // namespace zav
