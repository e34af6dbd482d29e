#include "platform/async/Waker.h"

#include "platform/async/TeardownScope.h"

#include <QObject>
#include <QThread>

namespace zav::async::detail {

Waker::Waker() : object_(new QObject) {}

Waker::~Waker()
{
    // The waker often dies inside one of its own posted calls (the resumed coroutine
    // destroys its awaiter), so the object may not be deleted synchronously.
    object_->deleteLater();
}

void Waker::post(std::function<void()> fn) const
{
    // An owner tearing its tasks down on this thread runs the wake-up before it goes.
    if (object_->thread() == QThread::currentThread() && holdWakeupInTeardown(fn))
        return;
    QMetaObject::invokeMethod(object_, std::move(fn), Qt::QueuedConnection);
}

} // namespace zav::async::detail
