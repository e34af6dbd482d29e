#pragma once

#include <QtGlobal>

namespace zav::ZAV2Limits {

inline constexpr quint64 protocolVersion = 1;
inline constexpr quint64 minimumUIN = 100000;
inline constexpr quint64 maximumUIN = 150000000;
inline constexpr quint64 maximumFrameBytes = 65536;
inline constexpr quint64 maximumMessageBytes = 16384;

// The one definition of a valid UIN; both ends are inclusive.
constexpr bool isValidUIN(quint64 uin)
{
    return uin >= minimumUIN && uin <= maximumUIN;
}

} // namespace zav::ZAV2Limits
