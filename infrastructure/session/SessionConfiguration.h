#pragma once

#include "infrastructure/transport/EndpointConfiguration.h"
#include "protocol/codec/ProtocolEnums.h"

#include <QString>

namespace zav {

// Everything one session of one account needs; the store builds it when it connects an
// account and keeps it for reconnects. Checked when a controller is built from it.
struct SessionConfiguration {
    EndpointConfiguration endpoints;
    quint64 expectedUIN = 0;
    QString sessionToken; // a secret: never logged, never in an error text
    QString clientVersion;
    AppleClientPlatform platform = AppleClientPlatform::linux_;

    friend bool operator==(const SessionConfiguration& a, const SessionConfiguration& b);
};

} // namespace zav
