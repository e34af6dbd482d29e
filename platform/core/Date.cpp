#include "platform/core/Date.h"

#include <cmath>

namespace zav {

Date Date::fromUnixMilliseconds(qint64 milliseconds)
{
    return fromSecondsSince1970(static_cast<double>(milliseconds) / 1000.0);
}

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return fromUnixMilliseconds(dateTime.toMSecsSinceEpoch());
}

Date Date::now()
{
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

std::optional<qint64> Date::unixMilliseconds() const
{
    return roundedMilliseconds(secondsSince1970());
}

std::optional<qint64> Date::roundedMilliseconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    if (!std::isfinite(milliseconds))
        return std::nullopt;
    // Adding the largest double below one half, then truncating, rounds an exact half
    // away from zero without the double-rounding error that adding 0.5 would make.
    const double nudge = std::copysign(0.49999999999999994, milliseconds);
    const double rounded = std::trunc(milliseconds + nudge);
    constexpr double twoToThe63 = 9223372036854775808.0;
    if (rounded < -twoToThe63 || rounded >= twoToThe63)
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

QDateTime Date::toDateTime() const
{
    const auto milliseconds = unixMilliseconds();
    return QDateTime::fromMSecsSinceEpoch(milliseconds.value_or(0), Qt::UTC);
}

} // namespace zav
