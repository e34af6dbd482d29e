#pragma once

#include <QDateTime>

#include <compare>
#include <optional>

namespace zav {

// An instant, held as seconds since 2001-01-01 00:00:00 UTC in a double: the form the
// stored JSON documents use, so a value read back compares equal to the one written.
class Date {
public:
    // Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    constexpr Date() = default;

    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date fromSecondsSince1970(double seconds)
    {
        return Date(seconds - referenceDateUnixSeconds);
    }
    static Date fromUnixMilliseconds(qint64 milliseconds);
    static Date fromDateTime(const QDateTime& dateTime);
    static Date now();

    constexpr double secondsSinceReferenceDate() const { return m_seconds; }
    constexpr double secondsSince1970() const { return m_seconds + referenceDateUnixSeconds; }

    // Whole milliseconds since the Unix epoch, an exact half going away from zero;
    // nothing when the value is not finite or does not fit a signed 64-bit integer.
    std::optional<qint64> unixMilliseconds() const;
    // The same rounding applied to a number of seconds.
    static std::optional<qint64> roundedMilliseconds(double seconds);

    // Millisecond precision, UTC.
    QDateTime toDateTime() const;

    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }
    constexpr double secondsSince(Date other) const { return m_seconds - other.m_seconds; }

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date, Date) = default;

private:
    constexpr explicit Date(double seconds) : m_seconds(seconds) {}

    double m_seconds = 0;
};

} // namespace zav
