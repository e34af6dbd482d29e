/*
 * Checks sleeping on a clock, first on a VirtualClock whose time moves when a test advances it,
 * then on the system clock with real events. sleepAndRecord starts a sleep as a coroutine and
 * writes its end to a SleepOutcome owned by the test, which can look at it between steps. On the
 * virtual clock a sleep that falls due ends inside advance(). Cancelling a sleep under way resumes
 * it later from the event loop, so such tests process events before they look.
 */
#include "platform/async/Clock.h"

#include "tests/platform/AsyncTestSupport.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace zav::async {
namespace {

using namespace std::chrono_literals;
using test::drainEvents;
using zav::test::processEventsUntil;

// done is set on waking and on cancellation alike; wokeAt keeps its default when the sleep was
// cancelled.
struct SleepOutcome {
    bool done = false;
    bool cancelled = false;
    Clock::TimePoint wokeAt{};
};

// The task starts running when called and goes on although the tests drop the returned object. It
// writes through the two pointers when it resumes, so the outcome and the clock must outlive the
// sleep. The duration and the token are copied into the coroutine.
QCoro::Task<void> sleepAndRecord(SleepOutcome* outcome, Clock::Duration duration, CancellationToken token,
                                 Clock* clock)
{
    try {
        co_await sleep(duration, token, *clock);
        outcome->wokeAt = clock->now();
    } catch (const CancelledError&) {
        outcome->cancelled = true;
    }
    outcome->done = true;
}

TEST(VirtualClockTest, LongSleepsEndExactlyAtTheirDeadline)
{
    const struct {
        const char* name;
        Clock::Duration duration;
    } cases[] = {
        {"15 s", 15s},
        {"60 s", 60s},
        {"fractional", 1500ms + 1ns},
        {"zero", 0s},
        {"negative counts as zero", -5s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 100 s instead of zero catches a sleep that takes its duration for a point in
        // time.
        VirtualClock clock(Clock::TimePoint(100s));
        SleepOutcome outcome;
        sleepAndRecord(&outcome, c.duration, {}, &clock);
        EXPECT_FALSE(outcome.done); // even a zero sleep goes through a timer

        // For -5 s this gives 0 s, and the check just before the deadline is skipped because no
        // such moment lies ahead.
        const Clock::Duration expected = std::max(c.duration, Clock::Duration::zero());
        if (expected > 0s) {
            clock.advance(expected - 1ns);
            EXPECT_FALSE(outcome.done);
        }
        clock.advanceTo(Clock::TimePoint(100s) + expected);
        EXPECT_TRUE(outcome.done);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(outcome.wokeAt, Clock::TimePoint(100s) + expected);
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
    }
}

TEST(VirtualClockTest, FiresDueTimersInDeadlineOrderWithTheirOwnTime)
{
    VirtualClock clock;
    std::vector<std::string> fired;
    std::map<std::string, Clock::TimePoint> firedAt;
    // The name is copied into the callback, as the parameter is gone by the time the timer fires.
    auto record = [&](std::string name) {
        return [&, name] {
            fired.push_back(name);
            firedAt[name] = clock.now();
        };
    };
    clock.startTimer(30s, record("c"));
    clock.startTimer(10s, record("a1"));
    clock.startTimer(10s, record("a2")); // same deadline: start order
    const Clock::TimerId cancelled = clock.startTimer(20s, record("cancelled"));
    clock.startTimer(10s, [&] {
        fired.push_back("a3");
        // Started inside the span being advanced: still fires within it, at 10 + 5 s.
        clock.startTimer(5s, record("nested"));
    });
    clock.startTimer(90s, record("later"));
    clock.cancelTimer(cancelled);
    clock.cancelTimer(cancelled); // harmless twice

    EXPECT_EQ(clock.nextDeadline(), Clock::TimePoint(10s));
    clock.advance(60s);
    EXPECT_EQ(fired, (std::vector<std::string>{"a1", "a2", "a3", "nested", "c"}));
    // While advancing to 60 s the clock stops at each deadline on the way, so the nested timer is
    // started at 10 s and counts from there. Counted from the end of the advance it would be due
    // at 65 s and not fire.
    EXPECT_EQ(firedAt["nested"], Clock::TimePoint(15s));
    EXPECT_EQ(firedAt["c"], Clock::TimePoint(30s));
    EXPECT_EQ(clock.now(), Clock::TimePoint(60s));
    EXPECT_EQ(clock.pendingTimerCount(), 1u);
    EXPECT_EQ(clock.nextDeadline(), Clock::TimePoint(90s));
}

TEST(SleepTest, CancellingAWaitThrowsFromTheEventLoopAndDisarmsTheTimer)
{
    VirtualClock clock;
    CancellationSource source;
    SleepOutcome outcome;
    sleepAndRecord(&outcome, 60s, source.token(), &clock);
    clock.advance(30s);
    ASSERT_FALSE(outcome.done);

    source.cancel();
    EXPECT_FALSE(outcome.done); // resumed later, not inside cancel()
    ASSERT_TRUE(processEventsUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    // Moves to 90 s, past the old deadline of 60 s, where a timer left armed would resume a
    // finished coroutine.
    clock.advance(60s); // nothing left to fire
    EXPECT_TRUE(outcome.cancelled);
}

TEST(SleepTest, AnAlreadyCancelledTokenThrowsWithoutArmingATimer)
{
    VirtualClock clock;
    CancellationSource source;
    source.cancel();
    SleepOutcome outcome;
    sleepAndRecord(&outcome, 15s, source.token(), &clock);
    // True without processing events: the exception is thrown before the coroutine ever suspends.
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(SleepTest, CancellingAfterTheWakeChangesNothing)
{
    VirtualClock clock;
    CancellationSource source;
    SleepOutcome outcome;
    sleepAndRecord(&outcome, 5s, source.token(), &clock);
    clock.advance(5s);
    ASSERT_TRUE(outcome.done);
    source.cancel();
    // Gives a resumption wrongly posted by the late cancel() the chance to run before the check.
    drainEvents();
    EXPECT_FALSE(outcome.cancelled);
}

// A clock whose timers fire at half their delay (at least 1 ns), as a coarse timer could.
class EarlyClock final : public Clock {
public:
    TimePoint now() const override { return inner.now(); }
    TimerId startTimer(Duration delay, std::function<void()> callback) override
    {
        ++started;
        // The floor of 1 ns keeps time moving. Half of 1 ns rounds down to zero, and a sleeper
        // that rearms with no delay would never reach its deadline.
        return inner.startTimer(std::max<Duration>(delay / 2, 1ns), std::move(callback));
    }
    void cancelTimer(TimerId id) override { inner.cancelTimer(id); }
    VirtualClock inner;
    int started = 0;
};

// The sleep must rearm for what is left: timers fire at 4 s, 6 s, 7 s, 7.5 s and so on, until the
// last one lands on 8 s. The first two advances stop at 4 s and 6 s, where it has been woken but
// must not end.
TEST(SleepTest, NeverWakesBeforeTheDeadlineEvenWhenTimersFireEarly)
{
    EarlyClock clock;
    SleepOutcome outcome;
    sleepAndRecord(&outcome, 8s, {}, &clock);
    clock.inner.advance(4s);
    EXPECT_FALSE(outcome.done);
    clock.inner.advance(2s);
    EXPECT_FALSE(outcome.done);
    clock.inner.advance(2s);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.wokeAt, Clock::TimePoint(8s));
    EXPECT_GE(clock.started, 3);
}

TEST(SleepTest, SystemClockSleepsAtLeastTheDurationAndResumesFromTheEventLoop)
{
    const struct {
        const char* name;
        Clock::Duration duration;
    } cases[] = {
        {"zero", 0ms},
        {"sub-millisecond", 300us},
        {"short", 25ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SleepOutcome outcome;
        // Read before the sleep starts, so the measured span cannot come out shorter than the
        // sleep itself. The 300 us case would catch a delay rounded down to whole milliseconds.
        const auto start = std::chrono::steady_clock::now();
        sleepAndRecord(&outcome, c.duration, {}, &systemClock());
        EXPECT_FALSE(outcome.done);
        ASSERT_TRUE(processEventsUntil([&] { return outcome.done; }));
        EXPECT_GE(outcome.wokeAt - start, c.duration);
    }
}

TEST(SleepTest, SystemClockCancellationEndsALongWait)
{
    CancellationSource source;
    SleepOutcome outcome;
    // An hour is far longer than the test may take, so it can end through the cancellation alone.
    sleepAndRecord(&outcome, 1h, source.token(), &systemClock());
    drainEvents();
    source.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.cancelled);
}

} // namespace
} // namespace zav::async
