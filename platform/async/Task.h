#pragma once

#include "platform/async/Cancellation.h"

#include <QCoroTask>
#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zav::async {

// Receives what a spawned task body throws (other than CancelledError). Runs on the thread
// of the task's context object.
using TaskErrorHandler = std::function<void(std::exception_ptr)>;

// The handler used by spawn() calls that bring none of their own. Returns the previous one.
// An empty handler (the default) drops the error: the program writes no log.
TaskErrorHandler setDefaultTaskErrorHandler(TaskErrorHandler handler);

// Installs a default handler for as long as it lives, then restores the previous one.
class ScopedTaskErrorHandler {
public:
    explicit ScopedTaskErrorHandler(TaskErrorHandler handler)
        : previous_(setDefaultTaskErrorHandler(std::move(handler)))
    {
    }
    ~ScopedTaskErrorHandler() { setDefaultTaskErrorHandler(std::move(previous_)); }
    ScopedTaskErrorHandler(const ScopedTaskErrorHandler&) = delete;
    ScopedTaskErrorHandler& operator=(const ScopedTaskErrorHandler&) = delete;

private:
    TaskErrorHandler previous_;
};

namespace detail {

struct TaskState {
    CancellationSource source;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

} // namespace detail

// A spawned task seen from outside. Copies refer to the same task; an empty handle acts like
// a finished task. Cancelling asks the body to stop: its token reports it, and the toolkit's
// waits (sleep, EventStream::next) end with CancelledError. A task cancelled before it
// started never runs its body.
class TaskHandle {
public:
    TaskHandle() = default;

    void cancel() const
    {
        if (state_)
            state_->source.cancel();
    }
    bool isCancelled() const { return state_ && state_->source.isCancelled(); }
    // The body has returned or thrown, or it will never run (cancelled or context gone first).
    bool isFinished() const { return !state_ || state_->finished.load(); }
    CancellationToken token() const { return state_ ? state_->source.token() : CancellationToken(); }

    bool operator==(const TaskHandle& other) const { return state_ == other.state_; }

private:
    friend TaskHandle spawnErased(QObject*, std::function<QCoro::Task<void>(CancellationToken)>,
                                  TaskErrorHandler);
    explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TaskState> state_;
};

// The non-template core of spawn(); use spawn().
TaskHandle spawnErased(QObject* context, std::function<QCoro::Task<void>(CancellationToken)> body,
                       TaskErrorHandler onError);

namespace detail {

template<class T>
QCoro::Task<void> discardResult(QCoro::Task<T> task)
{
    co_await task;
}

template<class T>
QCoro::Task<void> asVoidTask(QCoro::Task<T>&& task)
{
    if constexpr (std::is_void_v<T>)
        return std::move(task);
    else
        return discardResult<T>(std::move(task));
}

} // namespace detail

// Starts a task later, from the event loop of context's thread; never inline in the caller.
// body is a callable returning a QCoro::Task, taking either nothing or the task's
// CancellationToken. It is not started if context is destroyed or the handle cancelled
// before then. What the body throws (CancelledError aside) goes to onError, or to the
// default handler when onError is empty; nothing else sees it.
//
// Following the project's coroutine rules, body should not itself be a capturing
// coroutine lambda: let it call a coroutine function whose parameters are values.
template<class Body>
TaskHandle spawn(QObject* context, Body body, TaskErrorHandler onError = {})
{
    auto shared = std::make_shared<Body>(std::move(body));
    return spawnErased(
        context,
        [shared](CancellationToken token) -> QCoro::Task<void> {
            if constexpr (std::is_invocable_v<Body&, CancellationToken>)
                return detail::asVoidTask((*shared)(std::move(token)));
            else
                return detail::asVoidTask((*shared)());
        },
        std::move(onError));
}

} // namespace zav::async
