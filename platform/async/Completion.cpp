#include "platform/async/Completion.h"

namespace zav::async::detail {

QObject* resumingContext()
{
    // Lives as long as its thread, so a posted resumption always finds it.
    thread_local QObject context;
    return &context;
}

void postResumption(QObject* context, std::coroutine_handle<> awaiting)
{
    QMetaObject::invokeMethod(context, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
}

} // namespace zav::async::detail
