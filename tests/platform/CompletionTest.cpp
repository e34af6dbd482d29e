/*
 * Checks that work run by a SerialExecutor hands its result or exception to the coroutine awaiting
 * it, back on that coroutine's thread. The helper coroutines start the work, keep its Completion
 * in a local variable and await it; the tests drive them with QCoro::waitFor, which runs the event
 * loop until they end. Between them they cover work that ends well after the await, before it, and
 * at about the same moment.
 */
#include "platform/async/Completion.h"
#include "platform/async/SerialExecutor.h"
#include "tests/platform/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QThread>

#include <chrono>
#include <thread>

namespace zav::async {
namespace {

using namespace std::chrono_literals;

using test::CodedError;

// Zero stands for "nothing arrived" in both numbers, so a test that wants an error must throw a
// code other than 0.
struct Outcome {
    int value = 0;
    int errorCode = 0;
    bool resumedOnAwaitingThread = false;
};

// Runs work on the worker, slowly enough that the coroutine really waits, or at once, and
// awaits its completion.
QCoro::Task<Outcome> awaitWorker(SerialExecutor* executor, int value, int thrownCode)
{
    Outcome outcome;
    // The work runs on another thread and therefore gets copies of the value and the code.
    Completion<int> completing = executor->runAwaitable([value, thrownCode] {
        std::this_thread::sleep_for(5ms);
        if (thrownCode != 0)
            throw CodedError(thrownCode);
        return value;
    });
    try {
        outcome.value = co_await completing;
    } catch (const CodedError& error) {
        // When the await throws, the assignment above does not happen and value stays 0, which the
        // error cases expect.
        outcome.errorCode = error.code;
    }
    // Taken after the try block so that it covers both the result and the error. The application
    // object belongs to the thread that created it, which is the one the tests await on.
    outcome.resumedOnAwaitingThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    co_return outcome;
}

QCoro::Task<Outcome> awaitVoidWorker(SerialExecutor* executor, int thrownCode)
{
    Outcome outcome;
    Completion<void> completing = executor->runAwaitable([thrownCode] {
        std::this_thread::sleep_for(5ms);
        if (thrownCode != 0)
            throw CodedError(thrownCode);
    });
    try {
        co_await completing;
    } catch (const CodedError& error) {
        outcome.errorCode = error.code;
    }
    outcome.resumedOnAwaitingThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    co_return outcome;
}

TEST(CompletionTest, TheWorkersResultOrErrorComesBackOnTheAwaitingThread)
{
    SerialExecutor executor;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. They give
        // the value and void helpers one signature.
        QCoro::Task<Outcome> (*await)(SerialExecutor*, int);
        int thrownCode;
        int expectedValue;
    };
    const Case cases[] = {
        {"value", [](SerialExecutor* e, int code) { return awaitWorker(e, 42, code); }, 0, 42},
        {"value's error", [](SerialExecutor* e, int code) { return awaitWorker(e, 42, code); }, 7, 0},
        {"void", [](SerialExecutor* e, int code) { return awaitVoidWorker(e, code); }, 0, 0},
        {"void's error", [](SerialExecutor* e, int code) { return awaitVoidWorker(e, code); }, 9, 0},
    };
    for (const Case& c : cases) {
        const Outcome outcome = QCoro::waitFor(c.await(&executor, c.thrownCode));
        EXPECT_EQ(outcome.value, c.expectedValue) << c.name;
        EXPECT_EQ(outcome.errorCode, c.thrownCode) << c.name;
        EXPECT_TRUE(outcome.resumedOnAwaitingThread) << c.name;
    }
}

QCoro::Task<int> awaitFinished(SerialExecutor* executor, int value)
{
    // The loop below blocks this thread without processing events, so await_ready() must learn of
    // the end from the worker directly.
    Completion<int> completing = executor->runAwaitable([value] { return value; });
    // The worker is done before the coroutine asks.
    while (!completing.await_ready())
        std::this_thread::sleep_for(1ms);
    const int result = co_await completing;
    co_return result;
}

TEST(CompletionTest, FinishedWorkIsTakenWithoutWaitingForTheEventLoop)
{
    SerialExecutor executor;
    QCoro::Task<int> task = awaitFinished(&executor, 5);
    // No event has been processed since the coroutine started.
    EXPECT_TRUE(task.isReady());
    // The task has already ended, so this just fetches its value.
    EXPECT_EQ(QCoro::waitFor(std::move(task)), 5);
}

// Work that finishes while the coroutine is about to wait, many times over: each result
// arrives once, on the awaiting thread.
QCoro::Task<long> awaitManyQuickOnes(SerialExecutor* executor, int count)
{
    long sum = 0;
    for (int i = 0; i < count; ++i) {
        // The work does almost nothing, so it may end before, during or after the step in which
        // the coroutine suspends. Repeating it makes the narrow moments likely to be hit.
        Completion<int> completing = executor->runAwaitable([i] { return i; });
        const int value = co_await completing;
        sum += value;
    }
    co_return sum;
}

TEST(CompletionTest, WorkFinishingAsTheCoroutineWaitsResumesItOnce)
{
    SerialExecutor executor;
    constexpr int count = 5000;
    // The values 0 to 4999 add up to 12497500, so a result lost or delivered twice would change
    // the sum. A resumption that never came would leave waitFor waiting.
    EXPECT_EQ(QCoro::waitFor(awaitManyQuickOnes(&executor, count)), long(count) * (count - 1) / 2);
}

} // namespace
} // namespace zav::async
