#pragma once

#include "platform/async/Cancellation.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

class QTimer;

namespace zav::async {

// Monotonic time and one-shot timers. The product uses systemClock(); tests inject a
// VirtualClock so that long waits run instantly and in a fixed order.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::steady_clock::time_point;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Calls callback once, no earlier than delay from now (a negative delay counts as zero),
    // and never inside startTimer itself. Ids are never 0.
    virtual TimerId startTimer(Duration delay, std::function<void()> callback) = 0;
    // Harmless for a timer that has fired, was cancelled, or is firing right now.
    virtual void cancelTimer(TimerId id) = 0;
};

// The steady clock with precise Qt timers. A timer fires on the event loop of the thread that
// started it, and must be cancelled from that thread.
class SystemClock final : public Clock {
public:
    SystemClock() = default;
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    TimePoint now() const override;
    TimerId startTimer(Duration delay, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

private:
    mutable std::mutex mutex_;
    TimerId nextId_ = 1;
    std::unordered_map<TimerId, QTimer*> timers_;
};

// The process-wide SystemClock.
Clock& systemClock();

// Time that moves only when told to. advance() fires the timers that fall due, in deadline
// order (timers with the same deadline in the order they were started), each with now()
// equal to its own deadline, including timers that those callbacks start within the span.
// Callbacks run inside advance(), on the calling thread. Not thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(TimePoint start = TimePoint{});

    TimePoint now() const override { return now_; }
    TimerId startTimer(Duration delay, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

    void advance(Duration by);
    void advanceTo(TimePoint target);

    std::size_t pendingTimerCount() const { return timers_.size(); }
    std::optional<TimePoint> nextDeadline() const;

private:
    struct Key {
        TimePoint deadline;
        TimerId id;
        auto operator<=>(const Key&) const = default;
    };

    TimePoint now_;
    TimerId nextId_ = 1;
    std::map<Key, std::function<void()>> timers_;
    std::unordered_map<TimerId, TimePoint> deadlines_;
};

// Suspends the calling coroutine for at least duration on clock, measured from now(). Never
// completes before the deadline: an early timer is re-armed for the rest. Resumes from the
// clock's timer (the event loop for systemClock()), never inline; a zero or negative duration
// still passes through a timer. When token is cancelled before or during the wait it throws
// CancelledError, resuming from the event loop of the waiting thread. clock must outlive the
// wait.
QCoro::Task<void> sleep(Clock::Duration duration, CancellationToken token = {},
                        Clock& clock = systemClock());

} // namespace zav::async
