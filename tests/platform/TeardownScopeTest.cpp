/*
 * Checks that cancelled tasks run to their end while a teardown scope closes, without a turn of
 * the event loop. Each test spawns coroutines that suspend on a virtual-clock sleep, an event
 * stream or a hand-made awaiter, drains events so that they sit at those waits, then ends the
 * waits inside or outside a scope. A counter raised and lowered by a local in each coroutine body
 * shows whether the frames are still alive.
 */
#include "platform/async/Clock.h"
#include "platform/async/EventStream.h"
#include "platform/async/Task.h"
#include "platform/async/TeardownScope.h"

#include "tests/platform/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <coroutine>

namespace zav::async {
namespace {

using namespace std::chrono_literals;
using test::drainEvents;

// Counts the coroutine frames alive: one lives in each body below until the frame goes.
struct FrameCount {
    int alive = 0;
};

// Declared first in a coroutine body, it lives in the frame across suspensions, so the count drops
// when the body is left or its suspended frame is destroyed. A copy would lower the count twice
// for one increment, hence the deleted copies.
class FrameMark {
public:
    explicit FrameMark(FrameCount* count) : count_(count) { ++count_->alive; }
    ~FrameMark() { --count_->alive; }
    FrameMark(const FrameMark&) = delete;
    FrameMark& operator=(const FrameMark&) = delete;

private:
    FrameCount* count_;
};

QCoro::Task<void> sleepForAnHour(FrameCount* count, CancellationToken token, VirtualClock* clock)
{
    const FrameMark mark(count);
    // The tests do not advance the clock, so this wait ends through the token.
    co_await sleep(1h, token, *clock);
}

QCoro::Task<void> waitForAnEvent(FrameCount* count, CancellationToken token, EventStream<int> stream)
{
    const FrameMark mark(count);
    auto next = stream.next(token);
    co_await next;
}

// A wait outside the toolkit that its owner ends through wakeLater().
struct OwnerEndedWait {
    std::coroutine_handle<> waiter;
    void end()
    {
        // The stored handle is emptied before the resume is queued, so a second end() does nothing
        // instead of resuming the coroutine twice.
        if (waiter)
            wakeLater([handle = std::exchange(waiter, {})] { handle.resume(); });
    }
};

struct OwnerEndedAwaiter {
    OwnerEndedWait* wait;
    // Not ready, so the coroutine suspends and leaves its handle where end() finds it.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { wait->waiter = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<void> waitForTheOwner(FrameCount* count, OwnerEndedWait* wait)
{
    const FrameMark mark(count);
    co_await OwnerEndedAwaiter{wait};
}

TEST(TeardownScopeTest, CancelledTasksReachTheirEndBeforeTheScopeCloses)
{
    QObject context;
    VirtualClock clock;
    EventStream<int> stream(4);
    OwnerEndedWait ownerWait;
    FrameCount frames;
    const TaskHandle sleeper = spawn(&context, [&](CancellationToken token) {
        return sleepForAnHour(&frames, std::move(token), &clock);
    });
    const TaskHandle listener = spawn(&context, [&](CancellationToken token) {
        return waitForAnEvent(&frames, std::move(token), stream);
    });
    const TaskHandle waiter = spawn(&context, [&] { return waitForTheOwner(&frames, &ownerWait); });
    drainEvents();
    ASSERT_EQ(frames.alive, 3);

    {
        // Wake-ups held while this object lives run when it is destroyed at the closing brace,
        // which takes the count from 3 to 0.
        TeardownScope teardown;
        sleeper.cancel();
        listener.cancel();
        ownerWait.end();
        // Held, not run inside cancel(): the cancelling code is never re-entered.
        EXPECT_EQ(frames.alive, 3);
        EXPECT_FALSE(sleeper.isFinished());
    }

    // No event loop turned in between.
    EXPECT_EQ(frames.alive, 0);
    EXPECT_TRUE(sleeper.isFinished());
    EXPECT_TRUE(listener.isFinished());
    EXPECT_TRUE(waiter.isFinished());
    // A cancelled sleep must also withdraw its timer from the clock.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

QCoro::Task<void> cancelAnotherWhenWoken(FrameCount* count, CancellationToken token, VirtualClock* clock,
                                         TaskHandle other)
{
    const FrameMark mark(count);
    try {
        co_await sleep(1h, token, *clock);
    } catch (const CancelledError&) {
        // This cancel comes while the scope is already running held wake-ups. The rethrow then
        // lets this task end as cancelled too.
        other.cancel();
        throw;
    }
}

TEST(TeardownScopeTest, WakeUpsCausedByAHeldWakeUpRunInTheSamePass)
{
    QObject context;
    VirtualClock clock;
    FrameCount frames;
    const TaskHandle second = spawn(&context, [&](CancellationToken token) {
        return sleepForAnHour(&frames, std::move(token), &clock);
    });
    // The handle is captured by value, and the task it cancels has to be spawned first.
    const TaskHandle first = spawn(&context, [&, second](CancellationToken token) {
        return cancelAnotherWhenWoken(&frames, std::move(token), &clock, second);
    });
    drainEvents();
    ASSERT_EQ(frames.alive, 2);

    {
        TeardownScope teardown;
        first.cancel();
    }

    EXPECT_EQ(frames.alive, 0);
    EXPECT_TRUE(second.isFinished());
}

TEST(TeardownScopeTest, OutsideAScopeCancellationStillResumesFromTheEventLoop)
{
    QObject context;
    VirtualClock clock;
    FrameCount frames;
    const TaskHandle sleeper = spawn(&context, [&](CancellationToken token) {
        return sleepForAnHour(&frames, std::move(token), &clock);
    });
    drainEvents();
    {
        // A scope that has closed must leave no holding behind: the later cancel resumes nothing
        // at once, and the next drain finishes the task.
        TeardownScope closedBeforeTheCancel;
    }
    sleeper.cancel();
    EXPECT_EQ(frames.alive, 1);
    drainEvents();
    EXPECT_EQ(frames.alive, 0);
}

} // namespace
} // namespace zav::async
