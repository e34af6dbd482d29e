/*
 * Checks spawn(), which runs a coroutine body from the event loop on behalf of a context object
 * and returns a TaskHandle. Bodies are small coroutines that count their progress in a Probe or
 * throw a BodyError with a code. The tests turn the event loop until the handle is finished, then
 * compare counts and collected errors. Cancellation, a destroyed context and a missing handler
 * must all end quietly, without an error reaching anyone.
 */
#include "platform/async/Clock.h"
#include "platform/async/Task.h"

#include "tests/platform/AsyncTestSupport.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zav::async {
namespace {

using namespace std::chrono_literals;
using test::drainEvents;
using zav::test::processEventsUntil;

// The code tells errors apart after they have travelled as exception_ptr.
struct BodyError : std::runtime_error {
    explicit BodyError(int c) : std::runtime_error("body error"), code(c) {}
    int code;
};

// Written by the bodies through a pointer, so it has to stay alive until they end. started without
// finished means that a body stopped at its suspension.
struct Probe {
    int started = 0;
    int finished = 0;
    bool tokenWasLive = false;
};

QCoro::Task<void> recordRun(Probe* probe, CancellationToken token)
{
    ++probe->started;
    probe->tokenWasLive = token.canBeCancelled();
    // Even a zero sleep suspends, so finished is counted in a later turn of the event loop than
    // started.
    co_await sleep(0ms, token);
    ++probe->finished;
}

QCoro::Task<void> throwAfterSuspending(int code)
{
    co_await sleep(0ms);
    throw BodyError(code);
}

QCoro::Task<void> throwBeforeSuspending(int code)
{
    throw BodyError(code);
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // the call itself instead of being stored in the returned task.
    co_return;
}

QCoro::Task<int> valueAfterSuspending(Probe* probe)
{
    co_await sleep(0ms);
    ++probe->finished;
    co_return 5;
}

QCoro::Task<void> sleepUntilCancelled(Probe* probe, CancellationToken token, VirtualClock* clock)
{
    ++probe->started;
    // No test moves the virtual clock forward, so this wait ends through the token alone.
    co_await sleep(1h, token, *clock);
    ++probe->finished; // not reached when cancelled
}

// Rethrowing is the way to look inside an exception_ptr. Anything that is not a BodyError becomes
// -1, so a foreign error cannot go unnoticed.
std::vector<int> codesOf(const std::vector<std::exception_ptr>& errors)
{
    std::vector<int> codes;
    for (const auto& error : errors) {
        try {
            std::rethrow_exception(error);
        } catch (const BodyError& e) {
            codes.push_back(e.code);
        } catch (...) {
            codes.push_back(-1);
        }
    }
    return codes;
}

TEST(SpawnTest, StartsTheBodyLaterFromTheEventLoopWithItsOwnToken)
{
    QObject context;
    Probe probe;
    const TaskHandle handle = spawn(&context, [&probe](CancellationToken token) { return recordRun(&probe, token); });
    EXPECT_EQ(probe.started, 0); // never inline in the caller
    EXPECT_FALSE(handle.isFinished());

    ASSERT_TRUE(processEventsUntil([&] { return handle.isFinished(); }));
    EXPECT_EQ(probe.started, 1);
    EXPECT_EQ(probe.finished, 1);
    EXPECT_TRUE(probe.tokenWasLive);
    EXPECT_FALSE(handle.isCancelled());
}

TEST(SpawnTest, BodiesWithoutTokenAndWithAResultAreAccepted)
{
    QObject context;
    Probe probe;
    const TaskHandle handle = spawn(&context, [&probe] { return valueAfterSuspending(&probe); });
    ASSERT_TRUE(processEventsUntil([&] { return handle.isFinished(); }));
    EXPECT_EQ(probe.finished, 1);
}

TEST(SpawnTest, ReportsWhatTheBodyThrowsToItsHandlerOrTheDefault)
{
    QObject context;
    std::vector<std::exception_ptr> ownErrors;
    std::vector<std::exception_ptr> defaultErrors;
    ScopedTaskErrorHandler scoped([&defaultErrors](std::exception_ptr e) { defaultErrors.push_back(e); });
    const auto own = [&ownErrors](std::exception_ptr e) { ownErrors.push_back(e); };

    // Covers an error after a suspension, one before it, one from the callable itself, and one
    // with no handler of its own, which goes to the default.
    const std::vector<TaskHandle> handles = {
        spawn(&context, [] { return throwAfterSuspending(1); }, own),
        spawn(&context, [] { return throwBeforeSuspending(2); }, own),
        // The callable itself throws before making a task.
        spawn(&context, []() -> QCoro::Task<void> { throw BodyError(3); }, own),
        spawn(&context, [] { return throwAfterSuspending(4); }),
    };
    ASSERT_TRUE(processEventsUntil([&] {
        for (const auto& handle : handles)
            if (!handle.isFinished())
                return false;
        return true;
    }));
    // One more round after all the tasks are finished, so that a late or repeated report would
    // still be counted.
    drainEvents();
    // 2 and 3 are thrown as soon as their bodies start, in spawn order. Body 1 starts first but
    // sleeps before it throws, so its error comes last.
    EXPECT_EQ(codesOf(ownErrors), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(codesOf(defaultErrors), (std::vector<int>{4}));
}

TEST(SpawnTest, ErrorsWithoutAnyHandlerAreDroppedQuietly)
{
    QObject context;
    ScopedTaskErrorHandler none({});
    const TaskHandle handle = spawn(&context, [] { return throwAfterSuspending(1); });
    EXPECT_TRUE(processEventsUntil([&] { return handle.isFinished(); }));
}

TEST(SpawnTest, CancellingEndsAWaitingBodyQuietly)
{
    QObject context;
    VirtualClock clock;
    Probe probe;
    std::vector<std::exception_ptr> errors;
    const TaskHandle handle = spawn(
        &context,
        [&probe, &clock](CancellationToken token) { return sleepUntilCancelled(&probe, token, &clock); },
        [&errors](std::exception_ptr e) { errors.push_back(e); });
    // Wait until the body is inside its sleep; a cancel before the start would keep it from
    // running at all, which is a different case.
    ASSERT_TRUE(processEventsUntil([&] { return probe.started == 1; }));
    EXPECT_EQ(clock.pendingTimerCount(), 1u);

    // Copies refer to the same task: cancelling through one is visible through the other.
    const TaskHandle copy = handle;
    copy.cancel();
    EXPECT_TRUE(handle.isCancelled());
    ASSERT_TRUE(processEventsUntil([&] { return handle.isFinished(); }));
    EXPECT_EQ(probe.finished, 0);
    EXPECT_TRUE(errors.empty());
    // The cancelled sleep must also take its timer off the clock.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(SpawnTest, BodyNeverRunsWhenCancelledOrItsContextDiesBeforeTheStart)
{
    Probe probe;
    auto body = [&probe](CancellationToken token) { return recordRun(&probe, token); };

    QObject context;
    const TaskHandle cancelled = spawn(&context, body);
    cancelled.cancel();

    auto doomed = std::make_unique<QObject>();
    const TaskHandle orphaned = spawn(doomed.get(), body);
    // Destroys the context while the start is still pending; the handle must report finished all
    // the same, or whoever waits on it would wait forever.
    doomed.reset();

    drainEvents();
    EXPECT_EQ(probe.started, 0);
    EXPECT_TRUE(cancelled.isFinished());
    EXPECT_TRUE(orphaned.isFinished());
}

TEST(SpawnTest, EmptyHandleActsLikeAFinishedTask)
{
    const TaskHandle handle;
    // Without a task behind it, cancel() does nothing, so isCancelled() stays false below.
    handle.cancel();
    EXPECT_TRUE(handle.isFinished());
    EXPECT_FALSE(handle.isCancelled());
    EXPECT_FALSE(handle.token().canBeCancelled());
}

TEST(SpawnTest, RefusesAMissingContext)
{
    // The exception comes from spawn() itself, so no handle and no error handler are involved.
    EXPECT_THROW(spawn(nullptr, [] { return throwAfterSuspending(1); }), std::invalid_argument);
}

} // namespace
} // namespace zav::async
