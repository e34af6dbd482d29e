#pragma once

#include <QString>

// Where the built-in default service lives and whom its sessions must greet as. These are
// deployment values, set per build (CMake cache values ZAV_SERVICE_BASE_URL and
// ZAV_SERVICE_AUTHORITY_ID): this is the one place that reads them, so the application and
// the test service double use the same ones.
namespace zav::DefaultService {

// The built-in base URL of the account service: https, the default host, no path.
QString bootstrapBaseURLText();

// The authority server that the default service's server hello names.
QString authorityServerID();

// The route that the client asks for and the server hello must select.
QString routeID();

} // namespace zav::DefaultService
