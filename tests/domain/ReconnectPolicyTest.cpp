/*
 * Checks the wait before a reconnect attempt: it doubles from a base, stops at a ceiling and is
 * then spread by a jitter. Four tests pass the random number in as the second argument of delay,
 * which makes the results exact; the last two leave it out, so the policy draws from an injected
 * source or from its default generator. Every policy here is local and const, so the tests share
 * no state.
 */
#include "domain/ReconnectPolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zav {
namespace {

TEST(ReconnectPolicyTest, DoublesUpToTheCeilingThenSpreadsByTheJitter)
{
    const ReconnectPolicy policy = ReconnectPolicy::standard();
    const struct {
        qint64 attempt;
        double capped;
    } cases[] = {
        {-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 32}, {7, 60}, {16, 60}, {1000, 60},
        {std::numeric_limits<qint64>::min(), 1}, {std::numeric_limits<qint64>::max(), 60},
    };
    for (const auto& c : cases) {
        // Random numbers 0, 0.5 and 1 give the low end, the middle and the high end of the spread.
        // Attempt 7 doubles to 64, is cut to 60, then gives 48, 60 or 72: the jitter follows the
        // ceiling and may exceed it.
        EXPECT_DOUBLE_EQ(policy.delay(c.attempt, 0.0), c.capped * 0.8) << c.attempt;
        EXPECT_DOUBLE_EQ(policy.delay(c.attempt, 0.5), c.capped) << c.attempt;
        EXPECT_DOUBLE_EQ(policy.delay(c.attempt, 1.0), c.capped * 1.2) << c.attempt;
    }
}

TEST(ReconnectPolicyTest, TheDoublingStopsAfterAttemptSixteen)
{
    // The ceiling of 1e9 is out of reach here, so only the limit on the exponent can stop the
    // growth, at 2^15 = 32768.
    const ReconnectPolicy policy(0.001, 1e9, 0);
    EXPECT_DOUBLE_EQ(policy.delay(16, 0.5), 0.001 * 32768);
    EXPECT_DOUBLE_EQ(policy.delay(17, 0.5), policy.delay(16, 0.5));
    EXPECT_DOUBLE_EQ(policy.delay(100, 0.5), policy.delay(16, 0.5));
    EXPECT_DOUBLE_EQ(policy.delay(15, 0.5), 0.001 * 16384);
}

TEST(ReconnectPolicyTest, ClampsTheRandomNumberAndTheJitter)
{
    const ReconnectPolicy policy = ReconnectPolicy::standard();
    EXPECT_DOUBLE_EQ(policy.delay(1, -2), 0.8);
    EXPECT_DOUBLE_EQ(policy.delay(1, 7), 1.2);
    EXPECT_DOUBLE_EQ(policy.delay(1, std::nan("")), 0.8);

    const ReconnectPolicy wide(1, 60, 1.5);
    EXPECT_EQ(wide.jitterFraction(), 1.0);
    EXPECT_DOUBLE_EQ(wide.delay(3, 0), 0);
    EXPECT_DOUBLE_EQ(wide.delay(3, 1), 8);

    for (double none : {-0.1, 0.0, std::nan("")}) {
        const ReconnectPolicy still(1, 60, none);
        EXPECT_EQ(still.jitterFraction(), 0.0) << none;
        EXPECT_DOUBLE_EQ(still.delay(2, 0), 2) << none;
        EXPECT_DOUBLE_EQ(still.delay(2, 1), 2) << none;
    }
}

TEST(ReconnectPolicyTest, NeverNegative)
{
    const ReconnectPolicy negative(-1, 60, 0.2);
    for (qint64 attempt : {1, 5, 40})
        EXPECT_EQ(negative.delay(attempt, 0.3), 0.0) << attempt;
    EXPECT_EQ(ReconnectPolicy(std::nan(""), 60, 0.2).delay(1, 0.5), 0.0);
}

TEST(ReconnectPolicyTest, DrawsFromTheInjectedSource)
{
    std::vector<double> draws{0.0, 1.0, 0.5};
    std::size_t next = 0;
    // A fourth draw would make at() throw, and the count below shows one draw per call.
    const ReconnectPolicy policy = ReconnectPolicy::standard([&] { return draws.at(next++); });
    EXPECT_DOUBLE_EQ(policy.delay(7), 48);
    EXPECT_DOUBLE_EQ(policy.delay(7), 72);
    EXPECT_DOUBLE_EQ(policy.delay(2), 2);
    EXPECT_EQ(next, 3u);
}

TEST(ReconnectPolicyTest, TheStandardPolicyStaysWithinItsBoundsWithTheProcessGenerator)
{
    const ReconnectPolicy policy = ReconnectPolicy::standard();
    for (qint64 attempt = 1; attempt <= 40; ++attempt) {
        const double capped = std::min(std::ldexp(1.0, int(std::min<qint64>(attempt, 16) - 1)), 60.0);
        for (int draw = 0; draw < 50; ++draw) {
            const double delay = policy.delay(attempt);
            EXPECT_GE(delay, capped * 0.8) << attempt;
            EXPECT_LE(delay, capped * 1.2) << attempt;
            EXPECT_LE(delay, 72.0) << attempt;
        }
    }
}

} // namespace
} // namespace zav
