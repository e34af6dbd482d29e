/*
 * Starts coroutines from a context object's event loop and settles how they end. spawnErased()
 * posts the start and returns a handle; the posted call passes the body to runSpawned(), which
 * awaits it, sets finished and hands a failure to report(). The handle, the posted call and the
 * coroutine share one TaskState.
 */
#include "platform/async/Task.h"

#include <mutex>
#include <stdexcept>

namespace zav::async {
namespace {

std::mutex& handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

TaskErrorHandler& defaultHandler()
{
    static TaskErrorHandler handler;
    return handler;
}

void report(const TaskErrorHandler& onError, std::exception_ptr error)
{
    TaskErrorHandler handler = onError;
    if (!handler) {
        // The default is copied under the lock but called after its release, so a handler may
        // itself call setDefaultTaskErrorHandler() without deadlocking.
        std::lock_guard lock(handlerMutex());
        handler = defaultHandler();
    }
    if (!handler)
        return;
    try {
        handler(std::move(error));
    } catch (...) {
        // A failing handler has nobody left to tell.
    }
}

// Marks a task finished when its start is dropped without running (context destroyed).
class StartGuard {
public:
    explicit StartGuard(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
    StartGuard(StartGuard&&) = default;
    StartGuard& operator=(StartGuard&&) = default;
    ~StartGuard()
    {
        // A moved-from guard holds null and does nothing.
        if (state_ && !state_->started)
            state_->finished = true;
    }

private:
    std::shared_ptr<detail::TaskState> state_;
};

// Parameters are taken by value so that they live in the coroutine frame: body and its captures
// must outlast the posted call that started them.
QCoro::Task<void> runSpawned(std::shared_ptr<detail::TaskState> state,
                             std::function<QCoro::Task<void>(CancellationToken)> body,
                             TaskErrorHandler onError)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<void> task = body(state->source.token());
        co_await task;
    } catch (const CancelledError&) {
        // A cancelled task ends quietly.
    } catch (...) {
        failure = std::current_exception();
    }
    // Set before reporting, so an error handler already sees the task as finished.
    state->finished = true;
    if (failure)
        report(onError, failure);
}

} // namespace

TaskErrorHandler setDefaultTaskErrorHandler(TaskErrorHandler handler)
{
    std::lock_guard lock(handlerMutex());
    std::swap(defaultHandler(), handler);
    return handler;
}

TaskHandle spawnErased(QObject* context, std::function<QCoro::Task<void>(CancellationToken)> body,
                       TaskErrorHandler onError)
{
    if (context == nullptr)
        throw std::invalid_argument("spawn needs a context object");
    auto state = std::make_shared<detail::TaskState>();
    QMetaObject::invokeMethod(
        context,
        [state, body = std::move(body), onError = std::move(onError),
         guard = std::make_shared<StartGuard>(state)]() mutable {
            // Without this, the guard would mark a still suspended task finished as soon as the
            // posted closure is destroyed.
            state->started = true;
            if (state->source.isCancelled()) {
                state->finished = true;
                return;
            }
            // The returned task is dropped on purpose: the coroutine owns itself from here.
            runSpawned(state, std::move(body), std::move(onError));
        },
        Qt::QueuedConnection);
    return TaskHandle(state);
}

} // namespace zav::async
