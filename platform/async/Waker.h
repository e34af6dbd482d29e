#pragma once

#include <functional>

class QObject;

namespace zav::async::detail {

// Runs functions later on the event loop of the thread that created it, whichever thread
// posts them. Used to resume a suspended coroutine on its own thread and never inline in
// the code that makes it ready. A function posted shortly before the waker dies may still
// run, so it must check the shared state it captured rather than rely on the waker.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Thread-safe as long as the waker is alive.
    void post(std::function<void()> fn) const;

private:
    QObject* object_;
};

} // namespace zav::async::detail
