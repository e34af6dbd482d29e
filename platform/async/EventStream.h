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
// refuses the new one; a producer that would rather wait awaits room() first. After
// finish() the consumer still receives everything buffered, then the end. Copies share one
// stream. push() and finish() may be called from any thread.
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
        wakeLocked(*state_, &State::consumer, state_);
        return PushResult::enqueued;
    }

    // Idempotent.
    void finish() const
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return;
        state_->finished = true;
        wakeLocked(*state_, &State::consumer, state_);
        wakeLocked(*state_, &State::producer, state_);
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
    class RoomAwaiter;

    // co_await stream.next(token): the oldest buffered value, or std::nullopt once the stream
    // is finished and drained. A value already buffered is taken at once; otherwise the
    // consumer is resumed later from its own thread's event loop, never inside push() or
    // finish(). Cancelling token while waiting ends the wait with CancelledError and leaves
    // the buffer untouched. Only one next() may wait at a time (std::logic_error otherwise).
    NextAwaiter next(CancellationToken token = {}) const { return NextAwaiter(state_, std::move(token)); }

    // co_await stream.room(token): returns once the buffer has room for one more value, or
    // the stream is finished (a push then reports that). With room already, at once;
    // otherwise the producer is resumed later from its own thread's event loop, after the
    // consumer has taken a value. Cancellation as for next(); one room() may wait at a time.
    RoomAwaiter room(CancellationToken token = {}) const { return RoomAwaiter(state_, std::move(token)); }

private:
    // The coroutine waiting on one side of the stream.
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
        Waiter* consumer = nullptr; // waiting in next()
        Waiter* producer = nullptr; // waiting in room()
    };
    using Side = Waiter* State::*;

    static void wakeLocked(State& state, Side side, const std::shared_ptr<State>& shared)
    {
        Waiter* waiter = state.*side;
        if (waiter == nullptr || waiter->wakePosted)
            return;
        waiter->wakePosted = true;
        waiter->waker->post([shared, side] { resumeWaiter(shared, side); });
    }

    static void resumeWaiter(const std::shared_ptr<State>& shared, Side side)
    {
        std::coroutine_handle<> handle;
        {
            std::lock_guard lock(shared->mutex);
            Waiter*& waiter = (*shared).*side;
            if (waiter == nullptr)
                return;
            handle = waiter->handle;
            waiter = nullptr;
        }
        handle.resume();
    }

    // What next() and room() share: one waiting coroutine on one side of the stream, resumed
    // from the event loop when ready() holds or its token is cancelled.
    template<Side side, bool (*ready)(const State&)>
    class SideAwaiter {
    public:
        SideAwaiter(std::shared_ptr<State> state, CancellationToken token)
            : state_(std::move(state)), token_(std::move(token))
        {
        }
        // Copied or moved only before it is awaited (QCoro's waitFor copies it), while nothing
        // refers to it yet.
        SideAwaiter(const SideAwaiter& other) : state_(other.state_), token_(other.token_) {}
        SideAwaiter& operator=(const SideAwaiter&) = delete;

        ~SideAwaiter()
        {
            // A coroutine destroyed while it waits leaves its side free for another.
            registration_ = {};
            if (state_) {
                std::lock_guard lock(state_->mutex);
                if ((*state_).*side == &waiter_)
                    (*state_).*side = nullptr;
            }
        }

        bool await_ready() const
        {
            if (token_.isCancelled())
                return true;
            std::lock_guard lock(state_->mutex);
            return ready(*state_);
        }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            waker_ = std::make_unique<detail::Waker>();
            {
                std::lock_guard lock(state_->mutex);
                if ((*state_).*side != nullptr)
                    throw std::logic_error(side == &State::consumer
                                               ? "EventStream::next: another next() is already waiting"
                                               : "EventStream::room: another room() is already waiting");
                if (ready(*state_))
                    return false; // became ready meanwhile
                waiter_.handle = handle;
                waiter_.waker = waker_.get();
                (*state_).*side = &waiter_;
            }
            registration_ = token_.onCancel([state = state_, waiter = &waiter_] {
                std::lock_guard lock(state->mutex);
                if ((*state).*side != waiter || waiter->wakePosted)
                    return;
                waiter->wakePosted = true;
                waiter->cancelled = true;
                waiter->waker->post([state] { resumeWaiter(state, side); });
            });
            return true;
        }

    protected:
        // Ends the wait; throws CancelledError when it ended by cancellation. Returns with the
        // stream locked through the given lock.
        void finishWait(std::unique_lock<std::mutex>& lock)
        {
            registration_ = {};
            lock = std::unique_lock(state_->mutex);
            if (waiter_.cancelled || (!waiter_.handle && token_.isCancelled()))
                throw CancelledError();
        }

        std::shared_ptr<State> state_;

    private:
        CancellationToken token_;
        Waiter waiter_;
        std::unique_ptr<detail::Waker> waker_;
        CancellationToken::Registration registration_;
    };

    static bool hasValueOrEnd(const State& state) { return !state.buffer.empty() || state.finished; }
    static bool hasRoomOrEnd(const State& state) { return state.buffer.size() < state.capacity || state.finished; }

    std::shared_ptr<State> state_;

public:
    class NextAwaiter : public SideAwaiter<&State::consumer, &hasValueOrEnd> {
    public:
        using SideAwaiter<&State::consumer, &hasValueOrEnd>::SideAwaiter;

        std::optional<T> await_resume()
        {
            std::unique_lock<std::mutex> lock;
            this->finishWait(lock);
            State& state = *this->state_;
            if (state.buffer.empty())
                return std::nullopt; // finished and drained
            std::optional<T> value(std::move(state.buffer.front()));
            state.buffer.pop_front();
            wakeLocked(state, &State::producer, this->state_);
            return value;
        }
    };

    class RoomAwaiter : public SideAwaiter<&State::producer, &hasRoomOrEnd> {
    public:
        using SideAwaiter<&State::producer, &hasRoomOrEnd>::SideAwaiter;

        void await_resume()
        {
            std::unique_lock<std::mutex> lock;
            this->finishWait(lock);
        }
    };
};

} // namespace zav::async
