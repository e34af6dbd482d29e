/*
 * Checks an executor that runs submitted functions one after another on a single worker thread.
 * run() returns a future, which a coroutine can await and a plain test can block on. The coroutine
 * helpers report value, error code and threads in an AwaitOutcome; the remaining tests submit
 * lambdas directly and look at the order and completeness of what ran. Destroying the executor
 * waits for its queue, so whatever the functions refer to has to live longer than the executor or
 * be waited for.
 */
#include "platform/async/SerialExecutor.h"
#include "tests/platform/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zav::async {
namespace {

using namespace std::chrono_literals;

using test::CodedError;

// The defaults stand for nothing having happened, so a step that was skipped shows up as a failed
// expectation.
struct AwaitOutcome {
    int value = 0;
    bool resumedOnMainThread = false;
    bool workerWasAnotherThread = false;
    int errorCode = 0;
};

QCoro::Task<AwaitOutcome> awaitValue(SerialExecutor* executor)
{
    AwaitOutcome outcome;
    // Lives in the coroutine frame, which survives the suspension, so the worker can write to it
    // by reference.
    QThread* workerThread = nullptr;
    const int value = co_await executor->run([&workerThread] {
        workerThread = QThread::currentThread();
        std::this_thread::sleep_for(5ms); // make sure the coroutine really suspends
        return 42;
    });
    outcome.value = value;
    outcome.resumedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // A null pointer would mean that the function never stored its thread, and must not count as
    // another thread.
    outcome.workerWasAnotherThread = workerThread != nullptr && workerThread != QThread::currentThread();
    co_return outcome;
}

QCoro::Task<AwaitOutcome> awaitThrowingValue(SerialExecutor* executor)
{
    AwaitOutcome outcome;
    try {
        // The return type is spelled out because a lambda that only throws would be deduced as
        // returning void, and there would be no int to await.
        const int value = co_await executor->run([]() -> int {
            std::this_thread::sleep_for(5ms);
            throw CodedError(7);
        });
        outcome.value = value;
    } catch (const CodedError& error) {
        outcome.errorCode = error.code;
    }
    outcome.resumedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    co_return outcome;
}

QCoro::Task<AwaitOutcome> awaitThrowingVoid(SerialExecutor* executor)
{
    AwaitOutcome outcome;
    try {
        // The void counterpart: there is no value to fetch, yet the exception still has to come
        // out of co_await.
        co_await executor->run([] {
            std::this_thread::sleep_for(5ms);
            throw CodedError(9);
        });
    } catch (const CodedError& error) {
        outcome.errorCode = error.code;
    }
    co_return outcome;
}

TEST(SerialExecutorTest, AwaitingCoroutineGetsTheResultBackOnTheMainThread)
{
    SerialExecutor executor;
    const AwaitOutcome outcome = QCoro::waitFor(awaitValue(&executor));
    EXPECT_EQ(outcome.value, 42);
    EXPECT_TRUE(outcome.resumedOnMainThread);
    EXPECT_TRUE(outcome.workerWasAnotherThread);
}

TEST(SerialExecutorTest, ExceptionsReachTheAwaitingCoroutineWithTheirOwnType)
{
    SerialExecutor executor;
    const AwaitOutcome valued = QCoro::waitFor(awaitThrowingValue(&executor));
    EXPECT_EQ(valued.errorCode, 7);
    EXPECT_TRUE(valued.resumedOnMainThread);

    const AwaitOutcome voided = QCoro::waitFor(awaitThrowingVoid(&executor));
    EXPECT_EQ(voided.errorCode, 9);

    // A failed function does not stop the worker.
    EXPECT_EQ(QCoro::waitFor(awaitValue(&executor)).value, 42);
}

TEST(SerialExecutorTest, RunsFunctionsOneAtATimeInSubmissionOrder)
{
    SerialExecutor executor;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // Deliberately has no lock: the functions may not overlap, and the test reads it only after
    // all the futures have given their results.
    std::vector<int> order;
    std::vector<QFuture<int>> futures;
    for (int i = 0; i < 50; ++i) {
        futures.push_back(executor.run([&, i] {
            // fetch_add returns the count from before, so anything but 0 means that another
            // function was still running.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            if (i % 10 == 0)
                std::this_thread::sleep_for(2ms); // give a second worker a chance to show up
            order.push_back(i);
            running.fetch_sub(1);
            return i * i;
        }));
    }
    // result() blocks until that function is done, so the loop also waits for all fifty.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(futures[i].result(), i * i);
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(SerialExecutorTest, SubmissionsFromSeveralThreadsEachRunOnceOnTheWorker)
{
    SerialExecutor executor;
    std::mutex mutex;
    std::vector<int> seen;
    std::atomic<int> offWorker{0};
    {
        std::vector<std::thread> submitters;
        for (int t = 0; t < 4; ++t) {
            submitters.emplace_back([&, t] {
                for (int i = 0; i < 100; ++i) {
                    // Packs submitter and position into one number: 2037 is submitter 2, position
                    // 37.
                    executor.run([&, value = t * 1000 + i] {
                        if (!executor.isWorkerThread())
                            ++offWorker;
                        std::lock_guard lock(mutex);
                        seen.push_back(value);
                    });
                }
            });
        }
        for (auto& submitter : submitters)
            submitter.join();
    }
    // Queued after all submitters have been joined, so it runs behind their 400 functions; once it
    // finishes, seen is complete and can be read without the lock.
    executor.run([] {}).waitForFinished();
    EXPECT_EQ(offWorker, 0);
    ASSERT_EQ(seen.size(), 400u);
    // Each submitter's own functions keep their relative order.
    std::vector<int> lastOfThread(4, -1);
    for (int value : seen) {
        const int thread = value / 1000;
        EXPECT_GT(value % 1000, lastOfThread[thread]);
        lastOfThread[thread] = value % 1000;
    }
    EXPECT_FALSE(executor.isWorkerThread());
}

TEST(SerialExecutorTest, DestructionFinishesQueuedWorkIncludingWorkQueuedByIt)
{
    std::atomic<int> completed{0};
    std::vector<QFuture<int>> futures;
    {
        // Declared before the executor, so it outlives the worker that reads it.
        std::atomic<bool> release{false};
        SerialExecutor executor;
        // Hold the worker so everything below is still queued when destruction starts.
        executor.run([&release] {
            while (!release)
                std::this_thread::sleep_for(1ms);
        });
        for (int i = 0; i < 5; ++i) {
            futures.push_back(executor.run([&completed, i] {
                std::this_thread::sleep_for(1ms);
                ++completed;
                return i;
            }));
        }
        // Submits more work from the worker itself. That inner function lands at the end of the
        // queue and must run before destruction completes.
        executor.run([&executor, &completed] {
            executor.run([&completed] { ++completed; });
        });
        // Has to happen before the scope ends: the executor's destructor waits for the worker,
        // which would otherwise loop in the first function forever.
        release = true;
    }
    // Five counted functions plus the one submitted from inside the queue.
    EXPECT_EQ(completed, 6);
    for (int i = 0; i < 5; ++i) {
        // The futures outlive the executor, and their results stay readable.
        ASSERT_TRUE(futures[i].isFinished());
        EXPECT_EQ(futures[i].result(), i);
    }
}

} // namespace
} // namespace zav::async
