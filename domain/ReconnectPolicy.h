#pragma once

#include <QtGlobal>

#include <functional>

namespace zav {

// How long to wait before the next attempt to reconnect: doubling from baseDelay up to
// maximumDelay, then spread by a random factor between 1 - jitter and 1 + jitter (so a
// delay can exceed maximumDelay by up to the jitter fraction).
class ReconnectPolicy {
public:
    // Draws a number uniformly from 0 to 1.
    using RandomSource = std::function<double()>;

    // The values the application store uses.
    static constexpr double standardBaseDelay = 1.0;
    static constexpr double standardMaximumDelay = 60.0;
    static constexpr double standardJitterFraction = 0.2;

    // The jitter fraction is clamped to 0...1. Without a random source the delays use
    // the process-wide generator.
    ReconnectPolicy(double baseDelay, double maximumDelay, double jitterFraction, RandomSource random = {});

    // 1 s doubling to 60 s, jitter 0.2: delays up to 72 s.
    static ReconnectPolicy standard(RandomSource random = {});

    double baseDelay() const { return m_baseDelay; }
    double maximumDelay() const { return m_maximumDelay; }
    double jitterFraction() const { return m_jitterFraction; }

    // Seconds to wait before the given attempt (attempts below 1 count as 1), with the
    // given random number (clamped to 0...1); never negative.
    double delay(qint64 attempt, double randomNumber) const;
    // The same with a number from the policy's random source.
    double delay(qint64 attempt) const;

private:
    double m_baseDelay;
    double m_maximumDelay;
    double m_jitterFraction;
    RandomSource m_random;
};

} // namespace zav
