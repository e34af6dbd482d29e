#pragma once

#include "platform/async/Cancellation.h"
#include "platform/async/Waker.h"

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zav::async {

enum class PushResult {
    enqueued, // buffered for the consumer
    overflow, // the buffer is full: the value was not stored, the buffered ones stay
    finished, // the stream was finished: the value was discarded
};

// A bounded queue from producers to one consumer. When full it keeps the oldest values and
// refuses the new one. After finish() the consumer still receives everything buffered, then
// the end. Copies share one stream. push() and finish() may be called from any thread.
template<class T>
class EventStream {
public:
    explicit EventStream(std::size_t capacity) : state_(std::make_shared<State>(capacity)) {}

    PushResult push(T value) const
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return PushResult::finished;
        if (state_->buffer.size() >= state_->capacity)
            return PushResult::overflow;
        state_->buffer.push_back(std::move(value));
        wakeConsumerLocked(*state_, state_);
        return PushResult::enqueued;
    }

    // Idempotent.
    void finish() const
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return;
        state_->finished = true;
        wakeConsumerLocked(*state_, state_);
    }

    bool isFinished() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->finished;
    }
    std::size_t bufferedCount() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->buffer.size();
    }
    std::size_t capacity() const { return state_->capacity; }

    class NextAwaiter;

    // co_await stream.next(token): the oldest buffered value, or std::nullopt once the stream
    // is finished and drained. A value already buffered is taken at once; otherwise the
    // consumer is resumed later from its own thread's event loop, never inside push() or
    // finish(). Cancelling token while waiting ends the wait with CancelledError and leaves
    // the buffer untouched. Only one next() may wait at a time (std::logic_error otherwise).
    NextAwaiter next(CancellationToken token = {}) const { return NextAwaiter(state_, std::move(token)); }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        detail::Waker* waker = nullptr;
        bool wakePosted = false;
        bool cancelled = false;
    };

    struct State {
        explicit State(std::size_t c) : capacity(c) {}
        mutable std::mutex mutex;
        const std::size_t capacity;
        std::deque<T> buffer;
        bool finished = false;
        Waiter* waiter = nullptr;
    };

    static void wakeConsumerLocked(State& state, const std::shared_ptr<State>& shared)
    {
        if (state.waiter == nullptr || state.waiter->wakePosted)
            return;
        state.waiter->wakePosted = true;
        state.waiter->waker->post([shared] { resumeWaiter(shared); });
    }

    static void resumeWaiter(const std::shared_ptr<State>& shared)
    {
        std::coroutine_handle<> handle;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->waiter == nullptr)
                return;
            handle = shared->waiter->handle;
            shared->waiter = nullptr;
        }
        handle.resume();
    }

    std::shared_ptr<State> state_;

public:
    class NextAwaiter {
    public:
        NextAwaiter(std::shared_ptr<State> state, CancellationToken token)
            : state_(std::move(state)), token_(std::move(token))
        {
        }
        // Copied or moved only before it is awaited (QCoro's waitFor copies it), while nothing
        // refers to it yet.
        NextAwaiter(const NextAwaiter& other) : state_(other.state_), token_(other.token_) {}
        NextAwaiter& operator=(const NextAwaiter&) = delete;

        ~NextAwaiter()
        {
            // A coroutine destroyed while it waits leaves the stream free for another consumer.
            registration_ = {};
            if (state_) {
                std::lock_guard lock(state_->mutex);
                if (state_->waiter == &waiter_)
                    state_->waiter = nullptr;
            }
        }

        bool await_ready() const
        {
            if (token_.isCancelled())
                return true;
            std::lock_guard lock(state_->mutex);
            return !state_->buffer.empty() || state_->finished;
        }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            waker_ = std::make_unique<detail::Waker>();
            {
                std::lock_guard lock(state_->mutex);
                if (state_->waiter != nullptr)
                    throw std::logic_error("EventStream::next: another next() is already waiting");
                if (!state_->buffer.empty() || state_->finished)
                    return false; // became ready meanwhile
                waiter_.handle = handle;
                waiter_.waker = waker_.get();
                state_->waiter = &waiter_;
            }
            registration_ = token_.onCancel([state = state_, waiter = &waiter_] {
                std::lock_guard lock(state->mutex);
                if (state->waiter != waiter || waiter->wakePosted)
                    return;
                waiter->wakePosted = true;
                waiter->cancelled = true;
                waiter->waker->post([state] { resumeWaiter(state); });
            });
            return true;
        }

        std::optional<T> await_resume()
        {
            registration_ = {};
            std::lock_guard lock(state_->mutex);
            if (waiter_.cancelled || (!waiter_.handle && token_.isCancelled()))
                throw CancelledError();
            if (!state_->buffer.empty()) {
                std::optional<T> value(std::move(state_->buffer.front()));
                state_->buffer.pop_front();
                return value;
            }
            return std::nullopt; // finished and drained
        }

    private:
        std::shared_ptr<State> state_;
        CancellationToken token_;
        Waiter waiter_;
        std::unique_ptr<detail::Waker> waker_;
        CancellationToken::Registration registration_;
    };
};

} // namespace zav::async
