#pragma once

#include <functional>
#include <vector>

namespace zav::async {

namespace detail {
// Takes fn into the innermost TeardownScope of the current thread; false when there is none.
bool holdWakeupInTeardown(std::function<void()>& fn);
} // namespace detail

// Lets an owner finish the tasks it cancels while it is being destroyed.
//
// The toolkit resumes a cancelled wait (sleep, EventStream::next, a closed connection's
// receive) from the event loop, never inside cancel(). An owner that cancels its tasks in
// its destructor and is the last thing to go before the process ends would leave their
// coroutines suspended for ever, frames and all, because the event loop never turns again.
// While a TeardownScope lives on a thread, those wake-ups for that thread are held instead
// of posted, and they run (with any that they cause in turn) when the scope ends, so the
// cancelled tasks reach their end before the owner's members go. Wake-ups for other threads
// and other events are not touched.
class TeardownScope {
public:
    TeardownScope();
    ~TeardownScope();
    TeardownScope(const TeardownScope&) = delete;
    TeardownScope& operator=(const TeardownScope&) = delete;

private:
    friend bool detail::holdWakeupInTeardown(std::function<void()>&);
    TeardownScope* m_outer;
    std::vector<std::function<void()>> m_held;
};

// Resumes fn from the current thread's event loop, or at the end of the TeardownScope
// living on this thread. Used by waits outside this toolkit that cancellation ends.
void wakeLater(std::function<void()> fn);

} // namespace zav::async
