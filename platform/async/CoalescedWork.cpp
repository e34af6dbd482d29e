/*
 * Folds requests into one timer whose presence marks pending work; the timer and flush() both
 * clear it before running the work, so the work may itself call request().
 */
#include "platform/async/CoalescedWork.h"

#include <algorithm>
#include <utility>

namespace zav::async {

CoalescedWork::CoalescedWork(Clock::Duration interval, std::function<void()> work, Clock& clock)
    : m_interval(interval), m_work(std::move(work)), m_clock(clock)
{
}

CoalescedWork::~CoalescedWork()
{
    if (m_timer)
        m_clock.cancelTimer(*m_timer);
}

void CoalescedWork::request()
{
    if (m_timer)
        return;
    Clock::Duration delay = Clock::Duration::zero();
    // With an interval of 100 ms, a run 30 ms ago gives a delay of 70 ms, and one 150 ms ago gives
    // zero.
    if (m_lastRun)
        delay = std::max(delay, *m_lastRun + m_interval - m_clock.now());
    m_timer = m_clock.startTimer(delay, [this] {
        m_timer.reset();
        run();
    });
}

void CoalescedWork::flush()
{
    if (!m_timer)
        return;
    m_clock.cancelTimer(*std::exchange(m_timer, std::nullopt));
    run();
}

void CoalescedWork::run()
{
    m_lastRun = m_clock.now();
    m_work();
}

} // namespace zav::async
