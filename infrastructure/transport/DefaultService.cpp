#include "infrastructure/transport/DefaultService.h"

#include "DefaultServiceValues.h"

namespace zav::DefaultService {

// Both come from the build (ZAV_SERVICE_BASE_URL, ZAV_SERVICE_AUTHORITY_ID). The default
// host lies in the ".invalid" domain and can never resolve, so a build that has not been
// given the deployment's host cannot send a user's password to a stranger's server.
QString bootstrapBaseURLText()
{
    return QStringLiteral(ZAV_SERVICE_BASE_URL);
}

QString authorityServerID()
{
    return QStringLiteral(ZAV_SERVICE_AUTHORITY_ID);
}

QString routeID()
{
    return QStringLiteral("primary");
}

} // namespace zav::DefaultService
