#pragma once

#include "platform/async/Completion.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace zav::async {

// One worker thread that runs submitted functions one at a time, in the order they were
// submitted. Blocking actors (SQLite, file I/O, hashing) own one; the main thread awaits
// the returned QFuture from a coroutine and QCoro resumes it on the main thread.
//
// An exception thrown by a function travels in the future as its original type and is
// rethrown where the future is awaited (or its result read).
//
// The destructor lets the worker finish everything already queued, then joins it. It must
// not run on the worker itself, and a function must not wait for a later function of the
// same executor (that would deadlock).
//
// GCC 12 destroys a lambda's captures twice when the lambda is a temporary inside a
// co_await expression, so a function that captures anything with a destructor is handed
// to run() in a statement of its own:
//     QFuture<QString> reading = executor.run([path] { return read(path); });
//     const QString text = co_await reading;
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues fn and returns the future of its result. The result type must be copyable
    // (QFuture hands results out by copy) or void.
    template<class F>
    auto run(F fn) -> QFuture<std::invoke_result_t<F&>>
    {
        using Result = std::invoke_result_t<F&>;
        auto job = std::make_unique<FunctionJob<F, Result>>(std::move(fn));
        QFuture<Result> future = job->promise.future();
        enqueue(std::move(job));
        return future;
    }

    // Queues fn like run(), for a caller that only awaits its outcome from a coroutine: the
    // coroutine resumes with one posted call (see Completion.h).
    template<class F>
    auto runAwaitable(F fn) -> Completion<std::invoke_result_t<F&>>
    {
        using Result = std::invoke_result_t<F&>;
        auto state = std::make_shared<detail::CompletionState<Result>>();
        enqueue(std::make_unique<CompletionJob<F, Result>>(std::move(fn), state));
        return Completion<Result>(std::move(state));
    }

    // True when called from this executor's worker thread.
    bool isWorkerThread() const;

private:
    class Job {
    public:
        virtual ~Job() = default;
        virtual void execute() noexcept = 0;
    };

    template<class F, class Result>
    class FunctionJob final : public Job {
    public:
        explicit FunctionJob(F fn) : function(std::move(fn)) { promise.start(); }

        void execute() noexcept override
        {
            try {
                if constexpr (std::is_void_v<Result>) {
                    function();
                } else {
                    promise.addResult(function());
                }
            } catch (...) {
                promise.setException(std::current_exception());
            }
            promise.finish();
        }

        F function;
        QPromise<Result> promise;
    };

    template<class F, class Result>
    class CompletionJob final : public Job {
    public:
        CompletionJob(F fn, std::shared_ptr<detail::CompletionState<Result>> state)
            : function(std::move(fn)), completion(std::move(state))
        {
        }

        void execute() noexcept override { completion->fulfil(function); }

        F function;
        std::shared_ptr<detail::CompletionState<Result>> completion;
    };

    void enqueue(std::unique_ptr<Job> job);
    void workerLoop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Job>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace zav::async
