#pragma once

#include "infrastructure/transport/EndpointConfiguration.h"
#include "platform/core/BundleInfo.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace zav {

// Which service the store talks to, fixed when it is built.
struct ServiceMode {
    bool allowsRealService = false;
    // The loopback bootstrap override, unchecked; endpointConfiguration() validates it.
    std::optional<QString> localBootstrapURL;

    friend bool operator==(const ServiceMode&, const ServiceMode&) = default;
};

// The first rule that applies: "--mock" gives mock mode; the bundle's
// "ZAV2RealServiceDefault" as a Boolean true, "--real-service", or
// "ZAV2_ENABLE_REAL_SERVICE" exactly "1" give the real service; else mock. Arguments match
// only whole and exact, the program path included. The override is the environment's
// "ZAV2_LOOPBACK_BOOTSTRAP" whenever that is present (even empty), else the bundle's
// "ZAV2LoopbackBootstrap" when it is text.
ServiceMode selectServiceMode(const QStringList& arguments, const QProcessEnvironment& environment,
                              const BundleInfo& bundle);

// The service addresses: the built-in default service, or the override when there is one.
// An override must parse as a URL naming a loopback host ("127.0.0.1", "localhost" or the
// IPv6 loopback), else EndpointPolicyError::insecureNonLoopback; the address rules of
// EndpointConfiguration then apply. Either way the session must greet as the default
// service's authority and route.
EndpointConfiguration endpointConfigurationFor(const std::optional<QString>& localBootstrapURL);

} // namespace zav
