#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

#include <exception>
#include <optional>

// Waits, with the calling thread's event loop running, for a future or a task the way the
// application awaits it from a coroutine, and hands back its value or rethrows what it
// threw. QCoro::waitFor alone never returns when the awaited work throws.
namespace zav::test {
namespace detail {
// QCoro keeps a task's own exception in the same slot as its value, so the value here is
// wrapped.
struct Outcome {
    std::exception_ptr error;
};

template<class T, class Awaitable>
QCoro::Task<Outcome> capture(Awaitable awaitable, std::optional<T>* out)
{
    std::exception_ptr error;
    try {
        T value = co_await awaitable;
        out->emplace(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    co_return Outcome{error};
}
template<class Awaitable>
QCoro::Task<Outcome> captureVoid(Awaitable awaitable)
{
    std::exception_ptr error;
    try {
        co_await awaitable;
    } catch (...) {
        error = std::current_exception();
    }
    co_return Outcome{error};
}
} // namespace detail

template<class T>
T settle(QFuture<T> future)
{
    std::optional<T> value;
    const std::exception_ptr error = QCoro::waitFor(detail::capture<T>(std::move(future), &value)).error;
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
inline void settle(QFuture<void> future)
{
    const std::exception_ptr error = QCoro::waitFor(detail::captureVoid(std::move(future))).error;
    if (error)
        std::rethrow_exception(error);
}
template<class T>
T settle(QCoro::Task<T> task)
{
    std::optional<T> value;
    const std::exception_ptr error = QCoro::waitFor(detail::capture<T>(std::move(task), &value)).error;
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
inline void settle(QCoro::Task<void> task)
{
    const std::exception_ptr error = QCoro::waitFor(detail::captureVoid(std::move(task))).error;
    if (error)
        std::rethrow_exception(error);
}
} // namespace zav::test
