#pragma once

#include "platform/async/Clock.h"

#include <functional>
#include <optional>

namespace zav::async {

// Work that only needs to see the latest of many quick changes, run once for all of them.
// A request after a quiet spell runs the work from the event loop as soon as it gets there
// (never inside request()); requests that come within the interval after a run are folded
// into one run at the end of that interval, so a stream of changes costs at most one run
// per interval, and the last change is always followed by a run. flush() runs pending work
// at once, for a caller that needs its result now. Main thread only.
class CoalescedWork {
public:
    CoalescedWork(Clock::Duration interval, std::function<void()> work, Clock& clock = systemClock());
    ~CoalescedWork();
    CoalescedWork(const CoalescedWork&) = delete;
    CoalescedWork& operator=(const CoalescedWork&) = delete;

    void request();
    // Runs the work now when a request waits for it; nothing otherwise.
    void flush();
    bool isPending() const { return m_timer.has_value(); }

private:
    void run();

    Clock::Duration m_interval;
    std::function<void()> m_work;
    Clock& m_clock;
    std::optional<Clock::TimerId> m_timer;
    std::optional<Clock::TimePoint> m_lastRun;
};

} // namespace zav::async
