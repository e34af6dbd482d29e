#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zav {

// The error an exception pointer holds, as E, when it is one.
template<class E>
std::optional<E> exceptionAs(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& typed) {
        return typed;
    } catch (...) {
    }
    return std::nullopt;
}

// What an operation hands its completion: the value, or the error it failed with (any of
// the store's error sets, another module's error, or async::CancelledError).
template<class T>
class StoreResult {
public:
    static StoreResult success(T value) { return StoreResult(std::move(value), nullptr); }
    static StoreResult failure(std::exception_ptr error) { return StoreResult(std::nullopt, std::move(error)); }
    template<class E>
    static StoreResult failure(E error)
    {
        return failure(std::make_exception_ptr(std::move(error)));
    }

    bool succeeded() const { return !m_error; }
    // Throws the error when the operation failed.
    const T& value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    const std::exception_ptr& error() const { return m_error; }

    // The error as E, when it is one.
    template<class E>
    std::optional<E> errorAs() const
    {
        return exceptionAs<E>(m_error);
    }

private:
    StoreResult(std::optional<T> value, std::exception_ptr error)
        : m_value(std::move(value))
        , m_error(std::move(error))
    {
    }
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

// Success carries nothing.
template<>
class StoreResult<void> {
public:
    static StoreResult success() { return StoreResult(nullptr); }
    static StoreResult failure(std::exception_ptr error) { return StoreResult(std::move(error)); }
    template<class E>
    static StoreResult failure(E error)
    {
        return failure(std::make_exception_ptr(std::move(error)));
    }

    bool succeeded() const { return !m_error; }
    const std::exception_ptr& error() const { return m_error; }

    template<class E>
    std::optional<E> errorAs() const
    {
        return exceptionAs<E>(m_error);
    }

private:
    explicit StoreResult(std::exception_ptr error) : m_error(std::move(error)) {}
    std::exception_ptr m_error;
};

// A completion closure: called at most once, on the main thread.
template<class T = void>
using StoreCompletion = std::function<void(StoreResult<T>)>;

} // namespace zav
