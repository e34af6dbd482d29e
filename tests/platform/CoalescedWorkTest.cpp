#include "platform/async/CoalescedWork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace zav::async {
namespace {

using namespace std::chrono_literals;

// Work that records when it ran, on a clock the test moves.
struct Recorded {
    VirtualClock clock;
    std::vector<Clock::TimePoint> runs;
    CoalescedWork work{16ms, [this] { runs.push_back(clock.now()); }, clock};

    std::vector<Clock::Duration> runTimes() const
    {
        std::vector<Clock::Duration> times;
        for (const Clock::TimePoint run : runs)
            times.push_back(run - Clock::TimePoint{});
        return times;
    }
};

TEST(CoalescedWorkTest, RequestsFoldIntoOneRunAtMostOncePerInterval)
{
    Recorded recorded;
    // After a quiet spell the work runs at the next turn, never inside the request.
    recorded.work.request();
    recorded.work.request();
    EXPECT_TRUE(recorded.runs.empty());
    EXPECT_TRUE(recorded.work.isPending());
    recorded.clock.advance(0ms);
    EXPECT_EQ(recorded.runTimes(), std::vector<Clock::Duration>{0ms});
    EXPECT_FALSE(recorded.work.isPending());

    // Requests within the interval wait for its end, together.
    recorded.clock.advance(5ms);
    recorded.work.request();
    recorded.clock.advance(10ms);
    recorded.work.request();
    EXPECT_EQ(recorded.runs.size(), 1u);
    recorded.clock.advance(1ms);
    EXPECT_EQ(recorded.runTimes(), (std::vector<Clock::Duration>{0ms, 16ms}));

    // One that comes after a longer pause than the interval runs at once again.
    recorded.clock.advance(40ms);
    recorded.work.request();
    recorded.clock.advance(0ms);
    EXPECT_EQ(recorded.runTimes(), (std::vector<Clock::Duration>{0ms, 16ms, 56ms}));
    EXPECT_EQ(recorded.clock.pendingTimerCount(), 0u);
}

TEST(CoalescedWorkTest, FlushRunsWaitingWorkOnceAndOnlyWhenSomethingWaits)
{
    Recorded recorded;
    recorded.work.flush();
    EXPECT_TRUE(recorded.runs.empty());

    recorded.work.request();
    recorded.work.flush();
    EXPECT_EQ(recorded.runs.size(), 1u);
    EXPECT_FALSE(recorded.work.isPending());
    // The timer it replaced is gone: nothing runs a second time.
    recorded.clock.advance(100ms);
    EXPECT_EQ(recorded.runs.size(), 1u);
    recorded.work.flush();
    EXPECT_EQ(recorded.runs.size(), 1u);
}

TEST(CoalescedWorkTest, ARequestFromTheWorkItselfRunsAgainLater)
{
    VirtualClock clock;
    int runs = 0;
    std::unique_ptr<CoalescedWork> work;
    work = std::make_unique<CoalescedWork>(16ms, [&] {
        if (++runs == 1)
            work->request();
    }, clock);
    work->request();
    clock.advance(0ms);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(work->isPending());
    clock.advance(16ms);
    EXPECT_EQ(runs, 2);

    // Gone with a request waiting: its timer goes with it.
    work->request();
    work.reset();
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

} // namespace
} // namespace zav::async
