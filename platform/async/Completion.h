#pragma once

#include <QObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace zav::async {

namespace detail {

// An object of the calling thread that resumptions are posted to.
QObject* resumingContext();
void postResumption(QObject* context, std::coroutine_handle<> awaiting);

// What a worker hands to the coroutine that awaits it, and who that is once it waits.
template<class T>
class CompletionState {
public:
    // On the worker, once: runs fn, keeps its result or what it threw, and resumes the
    // awaiting coroutine, if it already waits, on its own thread.
    template<class F>
    void fulfil(F& fn) noexcept
    {
        try {
            if constexpr (std::is_void_v<T>)
                fn();
            else
                m_value.emplace(fn());
        } catch (...) {
            m_error = std::current_exception();
        }
        std::coroutine_handle<> awaiting;
        QObject* context = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
            awaiting = m_awaiting;
            context = m_context;
        }
        if (awaiting)
            postResumption(context, awaiting);
    }

    bool isFinished()
    {
        const std::lock_guard lock(m_mutex);
        return m_finished;
    }

    // False when the outcome is already there and the coroutine goes on at once.
    bool wait(std::coroutine_handle<> awaiting)
    {
        QObject* const context = resumingContext();
        const std::lock_guard lock(m_mutex);
        if (m_finished)
            return false;
        m_awaiting = awaiting;
        m_context = context;
        return true;
    }

    T take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_value);
    }

private:
    struct Nothing {};
    std::mutex m_mutex;
    bool m_finished = false;
    std::coroutine_handle<> m_awaiting;
    QObject* m_context = nullptr;
    std::optional<std::conditional_t<std::is_void_v<T>, Nothing, T>> m_value;
    std::exception_ptr m_error;
};

} // namespace detail

// The outcome of work queued with SerialExecutor::runAwaitable, to be awaited once from a
// coroutine on a thread that runs an event loop: the coroutine resumes on that thread with
// one posted call and gets the work's result or what it threw, with its own type.
// Awaiting a QFuture through QCoro makes a QFutureWatcher every time (a QObject, a system
// call counting the processors, a posted event for each step the worker reports), which on
// a path that waits for a worker once per received message cost more than the waiting.
// Build it in a named variable before awaiting it (see SerialExecutor.h).
template<class T>
class Completion {
public:
    explicit Completion(std::shared_ptr<detail::CompletionState<T>> state) : m_state(std::move(state)) {}

    bool await_ready() const { return m_state->isFinished(); }
    bool await_suspend(std::coroutine_handle<> awaiting) { return m_state->wait(awaiting); }
    T await_resume() { return m_state->take(); }

private:
    std::shared_ptr<detail::CompletionState<T>> m_state;
};

} // namespace zav::async
