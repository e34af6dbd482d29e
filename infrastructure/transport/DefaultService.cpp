#include "infrastructure/transport/DefaultService.h"

namespace zav::DefaultService {

// The ".invalid" domain can never resolve, so a build that has not been given the
// deployment's host cannot send a user's password to a stranger's server.
QString bootstrapBaseURLText()
{
    return QStringLiteral("https://account.murvale.invalid");
}

QString authorityServerID()
{
    return QStringLiteral("murvale-authority-1");
}

QString routeID()
{
    return QStringLiteral("primary");
}

} // namespace zav::DefaultService
