#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

#include <exception>
#include <optional>
#include <utility>

// Waits for a future or a task with the calling thread's event loop running, the way the
// application awaits it from a coroutine, and hands back its value or rethrows what it
// threw. QCoro::waitFor alone never returns when the awaited work throws, so the work is
// awaited inside a coroutine that catches.
namespace zav::test {
namespace detail {

template<class T, class Awaitable>
QCoro::Task<void> capture(Awaitable awaitable, std::optional<T>* value, std::exception_ptr* error)
{
    try {
        T result = co_await awaitable;
        value->emplace(std::move(result));
    } catch (...) {
        *error = std::current_exception();
    }
}

template<class Awaitable>
QCoro::Task<void> captureVoid(Awaitable awaitable, std::exception_ptr* error)
{
    try {
        co_await awaitable;
    } catch (...) {
        *error = std::current_exception();
    }
}

template<class T, class Awaitable>
T awaitValue(Awaitable awaitable)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(capture<T>(std::move(awaitable), &value, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

template<class Awaitable>
void awaitVoid(Awaitable awaitable)
{
    std::exception_ptr error;
    QCoro::waitFor(captureVoid(std::move(awaitable), &error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace detail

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

} // namespace zav::test
