/*
 * Implements two clocks behind one timer interface, and a coroutine sleep on top of them. The
 * system clock hands each timer to the event loop of the starting thread; the virtual one keeps
 * callbacks in a map sorted by deadline and runs them while its time is moved. A sleep awaits one
 * TimerWait after another until its deadline has passed. Within a wait, timer and cancellation
 * share a small state: the first to arrive marks it and resumes the coroutine, and the later one
 * does nothing.
 */
#include "platform/async/Clock.h"

#include "platform/async/Waker.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <coroutine>

namespace zav::async {

// ---- SystemClock ----

SystemClock::~SystemClock()
{
    std::lock_guard lock(mutex_);
    for (auto& [id, timer] : timers_)
        delete timer;
}

Clock::TimePoint SystemClock::now() const
{
    return std::chrono::steady_clock::now();
}

Clock::TimerId SystemClock::startTimer(Duration delay, std::function<void()> callback)
{
    // Qt counts whole milliseconds in an int: round up so the timer never fires early, and
    // cap long delays (sleep() re-arms for whatever is left).
    using std::chrono::milliseconds;
    // For example, 1.2 ms becomes 2 and -5 ms becomes 0, while 30 days is cut to INT_MAX
    // milliseconds, about 24.8 days.
    const auto rounded = std::chrono::ceil<milliseconds>(std::max(delay, Duration::zero()));
    const int interval = static_cast<int>(std::min<milliseconds::rep>(rounded.count(), INT_MAX));

    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);

    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        timers_.emplace(id, timer);
    }
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, callback = std::move(callback)] {
        {
            // The id is forgotten before the callback runs, so a cancelTimer() from inside it
            // finds nothing and returns.
            std::lock_guard lock(mutex_);
            timers_.erase(id);
        }
        // The callback may cancel this very timer or start new ones; keep it alive here.
        auto fn = callback;
        timer->deleteLater();
        fn();
    });
    timer->start(interval);
    return id;
}

void SystemClock::cancelTimer(TimerId id)
{
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        timer = it->second;
        timers_.erase(it);
    }
    timer->stop();
    timer->deleteLater();
}

Clock& systemClock()
{
    // Never destroyed: timers may still be pending when static objects go away.
    static SystemClock* clock = new SystemClock;
    return *clock;
}

// ---- VirtualClock ----

VirtualClock::VirtualClock(TimePoint start) : now_(start) {}

Clock::TimerId VirtualClock::startTimer(Duration delay, std::function<void()> callback)
{
    const TimerId id = nextId_++;
    const TimePoint deadline = now_ + std::max(delay, Duration::zero());
    // Both maps describe the same timers and must change together: this one gives the firing
    // order, with the growing id breaking ties, and deadlines_ recovers the key from an id.
    timers_.emplace(Key{deadline, id}, std::move(callback));
    deadlines_.emplace(id, deadline);
    return id;
}

void VirtualClock::cancelTimer(TimerId id)
{
    auto it = deadlines_.find(id);
    if (it == deadlines_.end())
        return;
    timers_.erase(Key{it->second, id});
    deadlines_.erase(it);
}

void VirtualClock::advance(Duration by)
{
    advanceTo(now_ + std::max(by, Duration::zero()));
}

void VirtualClock::advanceTo(TimePoint target)
{
    while (!timers_.empty() && timers_.begin()->first.deadline <= target) {
        // The timer leaves both maps before its callback runs, so the callback may start or cancel
        // timers, and the loop then looks at the new first entry. With timers at 10 and 30 and a
        // target of 40, a callback at 10 that starts a timer of 5 sees it fire at 15, before the
        // one at 30.
        auto node = timers_.extract(timers_.begin());
        deadlines_.erase(node.key().id);
        now_ = std::max(now_, node.key().deadline);
        node.mapped()();
    }
    now_ = std::max(now_, target);
}

std::optional<Clock::TimePoint> VirtualClock::nextDeadline() const
{
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first.deadline;
}

// ---- sleep ----

namespace {

// Shared with both callbacks, so one that runs late still finds the resumed flag after the
// TimerWait is gone.
struct TimerWaitState {
    std::coroutine_handle<> handle;
    bool resumed = false;
    bool cancelled = false;
};

// One armed timer. Resumed by the timer, or (from the waiting thread's event loop) by
// cancellation, whichever comes first; both run on the waiting thread.
class TimerWait {
public:
    TimerWait(Clock* clock, Clock::Duration delay, CancellationToken token)
        : clock_(clock), delay_(delay), token_(std::move(token))
    {
    }
    TimerWait(const TimerWait&) = delete;
    TimerWait& operator=(const TimerWait&) = delete;
    // Only moved before it is awaited, while nothing refers to it yet.
    TimerWait(TimerWait&& other) noexcept
        : clock_(other.clock_), delay_(other.delay_), token_(std::move(other.token_)),
          state_(std::move(other.state_))
    {
    }
    TimerWait& operator=(TimerWait&&) = delete;
    ~TimerWait()
    {
        if (state_)
            disarm();
    }

    bool await_ready() const noexcept { return token_.isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        state_->handle = handle;
        // Must exist before the registration below, because onCancel() calls back at once when the
        // token is already cancelled.
        waker_ = std::make_unique<detail::Waker>();
        timer_ = clock_->startTimer(delay_, [state = state_] {
            if (state->resumed)
                return;
            state->resumed = true;
            state->handle.resume();
        });
        registration_ = token_.onCancel([state = state_, waker = waker_.get()] {
            waker->post([state] {
                if (state->resumed)
                    return;
                state->resumed = true;
                state->cancelled = true;
                state->handle.resume();
            });
        });
    }

    void await_resume()
    {
        // A null handle means await_ready() skipped the suspension, so the token itself is asked.
        // After a real wait only the flag counts: a cancellation that loses to the timer does not
        // make this wait throw.
        const bool cancelled = state_->cancelled || (!state_->handle && token_.isCancelled());
        disarm();
        if (cancelled)
            throw CancelledError();
    }

private:
    void disarm()
    {
        // The registration goes first: it waits for a cancel callback that may be using the waker.
        registration_ = {};
        // Zero marks no timer, as ids start at 1; this lets await_resume() and then the destructor
        // both call disarm().
        if (timer_ != 0) {
            clock_->cancelTimer(timer_);
            timer_ = 0;
        }
        waker_.reset();
    }

    Clock* clock_;
    Clock::Duration delay_;
    CancellationToken token_;
    std::shared_ptr<TimerWaitState> state_ = std::make_shared<TimerWaitState>();
    std::unique_ptr<detail::Waker> waker_;
    CancellationToken::Registration registration_;
    Clock::TimerId timer_ = 0;
};

QCoro::Task<void> sleepOn(Clock* clock, Clock::Duration duration, CancellationToken token)
{
    token.throwIfCancelled();
    const Clock::TimePoint start = clock->now();
    // The upper bound keeps start + clamped from overflowing when the caller asks for a huge
    // duration.
    const Clock::Duration clamped =
        std::clamp(duration, Clock::Duration::zero(), Clock::TimePoint::max() - start);
    const Clock::TimePoint deadline = start + clamped;
    Clock::Duration remaining = clamped;
    for (;;) {
        co_await TimerWait(clock, remaining, token);
        const Clock::TimePoint now = clock->now();
        if (now >= deadline)
            break;
        // After a 30-day sleep wakes at the timer's cap, about 5.1 days are left and armed again.
        remaining = deadline - now;
    }
}

} // namespace

QCoro::Task<void> sleep(Clock::Duration duration, CancellationToken token, Clock& clock)
{
    return sleepOn(&clock, duration, std::move(token));
}

} // namespace zav::async
