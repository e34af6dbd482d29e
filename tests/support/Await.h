#pragma once

#include "platform/async/Completion.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Waits for a future or a task with the calling thread's event loop running, the way the
// application awaits it from a coroutine. QCoro::waitFor alone never returns when the
// awaited work throws, so the work is awaited inside a coroutine that catches.
namespace zav::test {

// The end of an awaited operation: its value or what it threw.
template<class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    // The thrown error as E, when it was one.
    template<class E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail {

template<class T, class Awaitable>
QCoro::Task<Outcome<T>> capture(Awaitable awaitable)
{
    Outcome<T> outcome;
    try {
        T value = co_await std::move(awaitable);
        outcome.value = std::move(value);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// A task cannot return a bare exception_ptr: QCoro keeps its own in the same variant.
struct CaughtError {
    std::exception_ptr error;
};

template<class Awaitable>
QCoro::Task<CaughtError> captureVoid(Awaitable awaitable)
{
    CaughtError caught;
    try {
        co_await std::move(awaitable);
    } catch (...) {
        caught.error = std::current_exception();
    }
    co_return caught;
}

template<class T, class Awaitable>
T awaitValue(Awaitable awaitable)
{
    Outcome<T> outcome = QCoro::waitFor(capture<T>(std::move(awaitable)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

template<class Awaitable>
void awaitVoid(Awaitable awaitable)
{
    if (const CaughtError caught = QCoro::waitFor(captureVoid(std::move(awaitable))); caught.error)
        std::rethrow_exception(caught.error);
}

} // namespace detail

// The value of the future or task, or what it threw, rethrown.
template<class T>
T await(QFuture<T> future)
{
    return detail::awaitValue<T>(std::move(future));
}

inline void await(QFuture<void> future)
{
    detail::awaitVoid(std::move(future));
}

template<class T>
T await(QCoro::Task<T> task)
{
    return detail::awaitValue<T>(std::move(task));
}

inline void await(QCoro::Task<void> task)
{
    detail::awaitVoid(std::move(task));
}

template<class T>
T await(async::Completion<T> completion)
{
    if constexpr (std::is_void_v<T>)
        detail::awaitVoid(std::move(completion));
    else
        return detail::awaitValue<T>(std::move(completion));
}

// Like await, but hands back what the task threw instead of rethrowing it, for tests that
// look at failures one by one.
template<class T>
Outcome<T> outcomeOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(detail::capture<T>(std::move(task)));
}

} // namespace zav::test
