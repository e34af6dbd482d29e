#include "domain/ReconnectPolicy.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace zav {

namespace {

// Clamps to 0...1; a value that is not a number counts as 0, so the jitter and the
// random factor always stay within their documented bounds.
double unitInterval(double value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    return std::min(value, 1.0);
}

// The doubling stops after this attempt.
constexpr qint64 lastDoublingAttempt = 16;

} // namespace

ReconnectPolicy::ReconnectPolicy(double baseDelay, double maximumDelay, double jitterFraction, RandomSource random)
    : m_baseDelay(baseDelay)
    , m_maximumDelay(maximumDelay)
    , m_jitterFraction(unitInterval(jitterFraction))
    , m_random(std::move(random))
{
}

ReconnectPolicy ReconnectPolicy::standard(RandomSource random)
{
    return ReconnectPolicy(standardBaseDelay, standardMaximumDelay, standardJitterFraction, std::move(random));
}

double ReconnectPolicy::delay(qint64 attempt, double randomNumber) const
{
    const qint64 n = std::max<qint64>(attempt, 1);
    const int exponent = int(std::min(n, lastDoublingAttempt) - 1);
    const double raw = m_baseDelay * std::ldexp(1.0, exponent);
    const double capped = std::min(raw, m_maximumDelay);
    const double factor = (1 - m_jitterFraction) + 2 * m_jitterFraction * unitInterval(randomNumber);
    const double result = capped * factor;
    if (std::isnan(result) || result < 0)
        return 0;
    return result;
}

double ReconnectPolicy::delay(qint64 attempt) const
{
    const double randomNumber = m_random ? m_random() : QRandomGenerator::global()->generateDouble();
    return delay(attempt, randomNumber);
}

} // namespace zav
