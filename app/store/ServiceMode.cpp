/*
 * Decides from arguments, environment and bundle whether the real service may be used, and turns
 * an optional bootstrap override into an endpoint configuration. selectServiceMode only records
 * the override as text; endpointConfigurationFor checks it, so a bad override surfaces there as an
 * exception and not during selection.
 */
#include "app/store/ServiceMode.h"

#include "infrastructure/transport/DefaultService.h"

#include <QUrl>

namespace zav {

namespace {

const QString mockFlag = QStringLiteral("--mock");
const QString realServiceFlag = QStringLiteral("--real-service");
const QString realServiceVariable = QStringLiteral("ZAV2_ENABLE_REAL_SERVICE");
const QString loopbackBootstrapVariable = QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP");

bool containsArgument(const QStringList& arguments, const QString& flag)
{
    return arguments.contains(flag, Qt::CaseSensitive);
}

bool decideRealService(const QStringList& arguments, const QProcessEnvironment& environment, const BundleInfo& bundle)
{
    // Tested first, so "--mock" together with "--real-service" still gives mock mode.
    if (containsArgument(arguments, mockFlag))
        return false;
    // Only true settles the matter here; any other answer falls through to the flag and the
    // variable, so the bundle cannot force mock mode.
    if (bundle.boolean(BundleInfo::realServiceDefaultKey) == true)
        return true;
    if (containsArgument(arguments, realServiceFlag))
        return true;
    return environment.contains(realServiceVariable) && environment.value(realServiceVariable) == QStringLiteral("1");
}

// QUrl reports an IPv6 host without its brackets.
bool isLoopbackHost(const QString& host)
{
    return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost") || host == QStringLiteral("::1");
}

} // namespace

ServiceMode selectServiceMode(const QStringList& arguments, const QProcessEnvironment& environment,
                              const BundleInfo& bundle)
{
    ServiceMode mode;
    mode.allowsRealService = decideRealService(arguments, environment, bundle);
    // Presence decides, not content: a variable set to nothing still hides the bundle's value, and
    // endpointConfigurationFor later refuses it as an invalid URL.
    if (environment.contains(loopbackBootstrapVariable))
        mode.localBootstrapURL = environment.value(loopbackBootstrapVariable);
    else
        mode.localBootstrapURL = bundle.text(BundleInfo::loopbackBootstrapKey);
    return mode;
}

EndpointConfiguration endpointConfigurationFor(const std::optional<QString>& localBootstrapURL)
{
    if (!localBootstrapURL)
        return EndpointConfiguration(EndpointConfiguration::defaultBootstrapBaseURL(),
                                     DefaultService::authorityServerID(), DefaultService::routeID());
    // Strict parsing makes malformed text invalid, where the default mode would try to repair it.
    const QUrl url(*localBootstrapURL, QUrl::StrictMode);
    if (!url.isValid() || !isLoopbackHost(url.host()))
        throw EndpointPolicyError::insecureNonLoopback();
    return EndpointConfiguration(url, DefaultService::authorityServerID(), DefaultService::routeID());
}

} // namespace zav
