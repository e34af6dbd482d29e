#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

namespace zav::async {

// Thrown by the toolkit's cancellable waits (sleep, EventStream::next) when their token is
// cancelled. spawn() treats it as a normal end of the task, not as a failure.
class CancelledError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
    bool operator==(const CancelledError&) const { return true; }
};

// The reading side of a cancellation request. Copies share one state; a default-constructed
// token can never be cancelled. Safe to read from any thread.
class CancellationToken {
public:
    // Keeps a callback registered for as long as it lives. Destroying it unregisters the
    // callback and, if the callback is running on another thread, waits for it to return.
    class Registration {
    public:
        Registration() = default;
        bool isActive() const { return callback_ != nullptr; }

    private:
        friend class CancellationToken;
        using Callback = std::stop_callback<std::function<void()>>;
        explicit Registration(std::unique_ptr<Callback> callback) : callback_(std::move(callback)) {}
        std::unique_ptr<Callback> callback_;
    };

    CancellationToken() = default;

    bool isCancelled() const noexcept { return token_.stop_requested(); }
    // False for a token whose source is gone without cancelling, or a default token.
    bool canBeCancelled() const noexcept { return token_.stop_possible(); }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw CancelledError();
    }

    // Calls fn once when cancellation is requested: on the thread that calls cancel(), or at
    // once on this thread if it already was. Keep fn short; it must not throw.
    [[nodiscard]] Registration onCancel(std::function<void()> fn) const
    {
        return Registration(std::make_unique<Registration::Callback>(token_, std::move(fn)));
    }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::stop_token token) : token_(std::move(token)) {}
    std::stop_token token_;
};

// The requesting side. Copies share one state.
class CancellationSource {
public:
    CancellationSource() = default;

    CancellationToken token() const { return CancellationToken(source_.get_token()); }
    // Returns true when this call made the request (false if it was already cancelled).
    bool cancel() noexcept { return source_.request_stop(); }
    bool isCancelled() const noexcept { return source_.stop_requested(); }

private:
    std::stop_source source_;
};

} // namespace zav::async
